#include "platform/clipboard/X11Selection.hpp"

#include "platform/x11/X11Error.hpp"

#include <poll.h>
#include <xcb/xfixes.h>

namespace vel {

X11Selection::X11Selection(std::unique_ptr<XcbConnection> connection, std::size_t textLimit,
                           std::function<void()> foreignChange)
    : connection_(std::move(connection)),
      atoms_(*connection_),
      textLimit_(textLimit),
      foreignChange_(std::move(foreignChange)) {
    auto& c = *connection_;
    const auto& xfixes = c.requireExtension(X11Extension::xfixes, 1, 0);
    atoms_.prefetch({"CLIPBOARD", "TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "INCR",
                     "ATOM", "INTEGER", "x-kde-passwordManagerHint", "_VELMORA_TIME", "_VELMORA_SELECTION_0",
                     "_VELMORA_SELECTION_1", "_VELMORA_SELECTION_2", "_VELMORA_SELECTION_3"});
    clipboard_ = atoms_.get("CLIPBOARD");
    inbox_ = atoms_.get("_VELMORA_SELECTION_0");

    window_ = c.generateId();
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, window_, c.root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_xfixes_select_selection_input(c.get(), window_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);

    dispatcher_.on(static_cast<std::uint8_t>(xfixes.firstEvent + XCB_XFIXES_SELECTION_NOTIFY),
                   [this](const xcb_generic_event_t& event) {
                       const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
                       if (notify.selection != clipboard_ || notify.owner == window_) return;
                       foreignChange_();
                   });
    dispatcher_.on(XCB_SELECTION_REQUEST, [this](const xcb_generic_event_t& event) {
        onSelectionRequest(reinterpret_cast<const xcb_selection_request_event_t&>(event));
    });
    dispatcher_.on(XCB_SELECTION_CLEAR, [this](const xcb_generic_event_t& event) {
        const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
        if (clear.selection != clipboard_) return;
        owned_ = false;
        text_.clear();
    });
    dispatcher_.on(XCB_SELECTION_NOTIFY, [this](const xcb_generic_event_t& event) {
        const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
        if (notify.requestor != window_ || notify.selection != clipboard_ || notify.target != pending_.target) return;
        pending_.notified = true;
        pending_.property = notify.property;
    });
    dispatcher_.on(XCB_PROPERTY_NOTIFY, [this](const xcb_generic_event_t& event) {
        onPropertyNotify(reinterpret_cast<const xcb_property_notify_event_t&>(event));
    });
    c.flush();
}

X11Selection::~X11Selection() {
    if (!connection_->isLost()) {
        xcb_destroy_window(connection_->get(), window_);
        xcb_flush(connection_->get());
    }
}

void X11Selection::dispatch() {
    connection_->flush();
    dispatcher_.dispatchPending(*connection_);
    // A requestor that stopped taking its pieces is not waited for forever.
    const auto now = Clock::now();
    std::erase_if(outgoing_, [&](const auto& entry) { return now - entry.second.lastProgress > 5 * patience; });
}

bool X11Selection::pumpUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    for (;;) {
        dispatch();
        if (done()) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd readable{connection_->fileDescriptor(), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left));
    }
}

std::optional<xcb_timestamp_t> X11Selection::serverTime() {
    // Appending nothing to a property of our own makes the server tell the
    // time it did so: the timestamp ownership must carry.
    const auto atom = atoms_.get("_VELMORA_TIME");
    stamp_.reset();
    awaitingStamp_ = true;
    xcb_change_property(connection_->get(), XCB_PROP_MODE_APPEND, window_, atom, XCB_ATOM_STRING, 8, 0, nullptr);
    pumpUntil([this] { return stamp_.has_value(); }, Clock::now() + patience);
    awaitingStamp_ = false;
    return stamp_;
}

void X11Selection::onPropertyNotify(const xcb_property_notify_event_t& event) {
    if (event.window == window_) {
        if (awaitingStamp_ && event.atom == atoms_.get("_VELMORA_TIME")) stamp_ = event.time;
        if (event.atom == inbox_ && event.state == XCB_PROPERTY_NEW_VALUE) ++pending_.newValues;
        return;
    }
    if (event.state != XCB_PROPERTY_DELETE) return;
    const auto found = outgoing_.find({event.window, event.atom});
    if (found == outgoing_.end()) return;
    continueOutgoing(found->second);
    if (found->second.offset > found->second.data.size()) outgoing_.erase(found);
}

std::size_t X11Selection::chunkSize() const {
    const std::size_t request = std::size_t(xcb_get_maximum_request_length(connection_->get())) * 4;
    return std::min<std::size_t>(256 * 1024, request > 1024 ? request - 1024 : 1024);
}

}  // namespace vel
