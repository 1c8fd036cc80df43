#pragma once

#include "kit/keyboard/KeyboardKey.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <variant>
#include <vector>

namespace vel {

// The state machine behind the drawn keyboard: which events the Mac gets for
// each touch on a key, and which keys are drawn lit. A modifier tapped alone
// stays down for the next key (latched); tapped twice quickly it stays down
// until tapped again (locked). Caps lock and the fn layer live here and the
// Mac never sees their keys.
//
// Single owner: the phone's keyboard view, on the app's main thread; not
// thread-safe. Callbacks run synchronously inside the call that causes them.
// Nothing fails.
class KeyboardController {
public:
    static constexpr double doubleTapWindow = 0.35;  // seconds

    explicit KeyboardController(std::function<void(const InputEvent&)> emit);

    // Every press must be followed by a release of the same key.
    void press(const KeySpec& key);
    void release(const KeySpec& key);
    bool isHighlighted(const KeySpec& key) const;
    // Lets go of everything on the Mac and clears the modifier state (caps
    // lock stays), for example when the keyboard is hidden.
    void reset();

    std::function<void(const InputEvent&)> emit;
    std::function<void()> onStateChange;  // what is drawn lit may have changed
    std::function<void()> onDictation;    // when set, the dictation key starts or stops the phone's dictation
    std::function<double()> now;          // seconds on a monotonic clock; the system's by default

    bool dictationActive() const { return dictationActive_; }
    // Calls `onStateChange` when the value changes.
    void setDictationActive(bool active);

    bool capsLock() const { return capsLock_; }
    const std::set<std::uint16_t>& latched() const { return latched_; }
    const std::set<std::uint16_t>& held() const { return held_; }
    const std::set<std::uint16_t>& locked() const { return locked_; }
    bool fnLatched() const { return fnLatched_; }
    bool fnHeld() const { return fnHeld_; }
    bool fnActive() const { return fnHeld_ || fnLatched_; }

private:
    struct SentKey {
        std::uint16_t code = 0;
        bool shift = false;  // Shift was added for caps lock
    };
    struct SentMedia {
        MediaKey key = MediaKey::volumeUp;
    };
    struct SentShortcut {
        std::vector<std::uint16_t> modifiers;
        std::uint16_t key = 0;
    };
    // What a key still down has sent, so that its release undoes exactly that.
    using Sent = std::variant<SentKey, SentMedia, SentShortcut>;

    void pressModifier(std::uint16_t code);
    void releaseModifier(std::uint16_t code);
    Sent toSend(const KeySpec::Action& action) const;
    Sent keyToSend(std::uint16_t code) const;
    void emitDown(const Sent& sent);
    void emitUp(const Sent& sent);
    void releaseLatches();
    void changed();

    bool capsLock_ = false;
    std::set<std::uint16_t> latched_;
    std::set<std::uint16_t> held_;
    bool fnLatched_ = false;
    bool fnHeld_ = false;
    std::set<std::uint16_t> locked_;
    bool dictationActive_ = false;
    std::set<std::uint16_t> usedWhileHeld_;
    std::set<std::uint16_t> swallowRelease_;
    bool fnUsed_ = false;
    bool swallowFnRelease_ = false;
    std::map<std::int64_t, Sent> sent_;  // by key id
    std::map<std::uint16_t, double> lastLatchTap_;
};

}  // namespace vel
