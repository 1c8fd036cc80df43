#pragma once

#include "kit/base/Queue.hpp"
#include "kit/mac/KeyboardShape.hpp"
#include "kit/protocol/messages/InputEnums.hpp"
#include "platform/input/KeymapIndex.hpp"
#include "platform/input/SpareKeycodes.hpp"
#include "platform/input/XTestConnection.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

namespace vel {

// The keyboard half of the X injector: keys by place (the shared Mac →
// Linux table), Caps Lock, media keys and typed text, through XTEST.
//
// The server works out the modifier state from the keys held, and repeats
// held keys itself at the user's rate (it cannot be stopped for the XTEST
// device, so no timer here). Keys that must not repeat (Escape, Return,
// Tab, F1–F12) are tapped when they go down. Caps Lock is locked while its
// key is down and unlocked at its up: pressing Caps_Lock would toggle.
// Characters the keymap has at its first two levels are pressed there;
// others borrow a spare keycode (see SpareKeycodes), which is cleared
// again by clearSpareKeys.
//
// Lifetime: owned by the injector; every call on its queue. Needs the
// connection to outlive it. `clock` gives the queue's time; `catchUp` acts
// on the events a round trip brought in (keymap changes among them).
class XTestKeyboard {
public:
    XTestKeyboard(XTestConnection& connection, const Queue& clock, std::function<void()> catchUp);
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    // Codes with no key here (fn, unknown codes) are dropped.
    void key(std::uint16_t macCode, bool down);
    void media(MediaKey key, bool down);
    // Held modifiers (Shift too) and Caps Lock are lifted while it types,
    // then restored.
    void text(std::string_view text);
    // Lets go of every key, media key and Caps Lock this keyboard holds;
    // sends nothing when it holds none.
    void releaseAll();
    // Gives back the spare keycodes' symbols.
    void clearSpareKeys();

    // Word from the server: a new keymap (setxkbmap), or keys changed. The
    // keymap is read again when next needed, unless only spare keys changed
    // (the keyboard's own binding).
    void keymapReplaced();
    void keysChanged(const xcb_xkb_map_notify_event_t& change);

private:
    void refresh();
    std::optional<std::uint8_t> keycodeOf(std::uint16_t macCode);
    // The current group and whether Caps Lock is locked; none on failure.
    struct State {
        xkb_layout_index_t group = 0;
        bool lockLocked = false;
    };
    std::optional<State> state();
    const KeymapIndex& indexFor(xkb_layout_index_t group);
    void lockCapsLock(bool on);
    // Waits until a spare key may be bound again.
    void settle(TimePoint usableAt);
    void bindSpares(const std::map<std::uint8_t, std::uint32_t>& binds);
    void tap(std::uint8_t keycode, bool shifted);

    XTestConnection& x_;
    const Queue& clock_;
    std::function<void()> catchUp_;
    XkbContextPtr context_;
    XkbKeymapPtr keymap_;
    KeyboardShape shape_ = KeyboardShape::ansi;
    bool keymapStale_ = true;
    bool shapeStale_ = true;
    std::optional<KeymapIndex> index_;
    xkb_layout_index_t indexGroup_ = 0;
    SpareKeycodes spares_;
    bool sparesKnown_ = false;
    std::map<std::uint16_t, std::uint8_t> heldKeys_;
    std::map<std::uint16_t, std::uint8_t> heldModifiers_;
    std::map<MediaKey, std::uint8_t> heldMedia_;
    bool capsLocked_ = false;
    bool noSpareLogged_ = false;
};

}  // namespace vel
