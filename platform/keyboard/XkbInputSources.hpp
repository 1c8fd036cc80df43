#pragma once

#include "platform/keyboard/InputSources.hpp"
#include "platform/keyboard/XkbHandles.hpp"
#include "platform/keyboard/XkbRulesNames.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vel {

// The input sources of an X display: the groups of the core keyboard's XKB
// keymap, read with xkbcommon on a connection of its own. A source's id is
// "xkb:" + its layout (+ "(variant)") from the root's _XKB_RULES_NAMES, its
// name the keymap's name for the group ("English (US)", "German"); the
// current source is the locked group, and selecting one locks its group.
//
// Lifetime: owned by one object; the methods are called from that owner's
// queue. A thread of its own ("velmora.keyboard") waits for the server's
// word of a group lock, a new keymap, new names or a new configuration and
// posts each to the observers' queues; the destructor stops and joins it.
// That thread only waits for events on the connection, which XCB allows
// beside the owner's requests; everything else of the connection is the
// owner's.
class XkbInputSources final : public InputSources {
public:
    // Connects to `display` (empty: $DISPLAY). Throws X11Error, with the
    // reason, when it cannot connect or the server has no XKB.
    explicit XkbInputSources(const std::string& display = {});
    ~XkbInputSources() override;
    XkbInputSources(const XkbInputSources&) = delete;
    XkbInputSources& operator=(const XkbInputSources&) = delete;

    std::optional<MacKeyboardInfo> currentInputSource() override;
    std::vector<MacKeyboardInfo::Source> enabledInputSources() override;
    void selectInputSource(std::string_view id) override;
    InputSourcesObservation observeInputSources(Queue& queue, std::function<void()> handler) override;

private:
    struct Keyboard {
        XkbKeymapPtr keymap;
        xkb_layout_index_t lockedGroup = 0;
        XkbRulesNames names;
    };
    struct GroupSource {
        xkb_layout_index_t group;
        MacKeyboardInfo::Source source;
    };
    struct Observers;

    std::optional<Keyboard> readKeyboard();
    XkbRulesNames readRulesNames();
    static std::vector<GroupSource> sourcesOf(const Keyboard& keyboard);
    void selectEvents();
    void watch();
    bool isChange(const xcb_generic_event_t& event) const;

    std::unique_ptr<XcbConnection> x_;
    xcb_window_t root_ = 0;
    xcb_window_t wakeWindow_ = 0;  // a message to it ends the watch
    std::int32_t deviceId_ = -1;
    std::uint8_t xkbEventBase_ = 0;
    xcb_atom_t rulesNamesAtom_ = 0;
    XkbContextPtr context_;
    std::shared_ptr<Observers> observers_;
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace vel
