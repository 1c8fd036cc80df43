#pragma once

#include "platform/x11/AtomCache.hpp"
#include "platform/x11/XcbConnection.hpp"
#include "platform/x11/XcbEventDispatcher.hpp"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vel {

// The CLIPBOARD selection on one X connection of its own: reading another
// application's text (TARGETS first, then the text targets, INCR for large
// ones) and owning it with this host's text (answering TARGETS, TIMESTAMP
// and the text targets, INCR above one request). Counts every owner change
// that is not its own through XFixes. Lives on the clipboard's thread; reads
// wait there, dispatching every other event meanwhile, so ownership is
// still served while a read runs. Throws X11Error from the constructor.
class X11Selection {
public:
    using Clock = std::chrono::steady_clock;
    // A read that makes no progress for this long is given up.
    static constexpr std::chrono::milliseconds patience{2000};

    struct Read {
        bool concealed = false;
        std::optional<std::string> text;
    };

    X11Selection(std::unique_ptr<XcbConnection> connection, std::size_t textLimit,
                 std::function<void()> foreignChange);
    ~X11Selection();
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    XcbConnection& connection() { return *connection_; }
    // Handles what the server has sent. Throws X11Error when it is gone.
    void dispatch();

    // Reads the clipboard's text (this host's own when it owns it).
    Read read();
    // Owns the clipboard with `text`; false when the server would not give
    // it (or no timestamp came).
    bool own(std::string text);
    bool owns() const { return owned_; }

private:
    struct Outgoing {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::string data;
        std::size_t offset = 0;
        Clock::time_point lastProgress;
    };

    // Waits for events until `done` holds or `deadline` passes.
    bool pumpUntil(const std::function<bool()>& done, Clock::time_point deadline);
    // ConvertSelection into our property; the property's type and bytes,
    // none when refused, timed out or over `limit`.
    std::optional<std::pair<xcb_atom_t, std::string>> convert(xcb_atom_t target, std::size_t limit);
    std::optional<std::string> readIncremental(std::size_t limit);
    std::optional<xcb_timestamp_t> serverTime();

    void onSelectionRequest(const xcb_selection_request_event_t& request);
    void onPropertyNotify(const xcb_property_notify_event_t& event);
    // Writes the answer for `target` to the requestor; false when refused.
    bool answer(const xcb_selection_request_event_t& request, xcb_atom_t property);
    void sendNotify(const xcb_selection_request_event_t& request, xcb_atom_t property);
    void continueOutgoing(Outgoing& out);
    std::size_t chunkSize() const;

    std::unique_ptr<XcbConnection> connection_;
    AtomCache atoms_;
    XcbEventDispatcher dispatcher_;
    std::size_t textLimit_;
    std::function<void()> foreignChange_;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0;
    xcb_atom_t inbox_ = 0;  // the property reads land in
    std::size_t inboxTurn_ = 0;

    // The read under way.
    struct Pending {
        xcb_atom_t target = 0;
        bool notified = false;
        xcb_atom_t property = 0;
        int newValues = 0;
    } pending_;
    std::optional<xcb_timestamp_t> stamp_;
    bool awaitingStamp_ = false;

    // Ownership.
    bool owned_ = false;
    xcb_timestamp_t ownedSince_ = 0;
    std::string text_;
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Outgoing> outgoing_;
};

}  // namespace vel
