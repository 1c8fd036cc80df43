// Owning the clipboard with this host's text and answering other
// applications' requests for it.

#include "platform/clipboard/X11Selection.hpp"

#include "kit/base/Unicode.hpp"
#include "platform/x11/XcbReply.hpp"

#include <array>

namespace vel {

namespace {

// Latin-1 for the old STRING target; what it cannot hold becomes "?".
std::string latin1(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = decodeUTF8At(text, i);
        const char32_t value = c ? c->value : U'?';
        out += value < 0x100 ? static_cast<char>(value) : '?';
        i += c ? c->length : 1;
    }
    return out;
}

}  // namespace

bool X11Selection::own(std::string text) {
    auto& c = *connection_;
    const auto time = serverTime();
    if (!time) return false;
    xcb_set_selection_owner(c.get(), window_, clipboard_, *time);
    auto owner = c.reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(c.get(), clipboard_));
    owned_ = owner && owner->owner == window_;
    if (!owned_) return false;
    ownedSince_ = *time;
    text_ = std::move(text);
    return true;
}

void X11Selection::onSelectionRequest(const xcb_selection_request_event_t& request) {
    // Clients of the old convention name no property: the target is used.
    const auto property = request.property == XCB_NONE ? request.target : request.property;
    // A request from before this ownership asks for text that is gone.
    const bool current = request.time == XCB_CURRENT_TIME || request.time >= ownedSince_;
    const bool ok = owned_ && request.owner == window_ && request.selection == clipboard_ && current &&
                    answer(request, property);
    sendNotify(request, ok ? property : XCB_NONE);
}

bool X11Selection::answer(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    auto& c = *connection_;
    const auto target = request.target;
    if (target == atoms_.get("TARGETS")) {
        const std::array<xcb_atom_t, 5> targets{atoms_.get("TARGETS"), atoms_.get("TIMESTAMP"),
                                                 atoms_.get("UTF8_STRING"), atoms_.get("text/plain;charset=utf-8"),
                                                 XCB_ATOM_STRING};
        xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                            targets.size(), targets.data());
        return true;
    }
    if (target == atoms_.get("TIMESTAMP")) {
        xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1,
                            &ownedSince_);
        return true;
    }
    std::string data;
    if (target == atoms_.get("UTF8_STRING") || target == atoms_.get("text/plain;charset=utf-8")) {
        data = text_;
    } else if (target == XCB_ATOM_STRING) {
        data = latin1(text_);
    } else {
        return false;
    }
    if (data.size() > chunkSize()) {
        // Too large for one request: the requestor takes it in pieces, each
        // asked for by deleting the one before.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c.get(), request.requestor, XCB_CW_EVENT_MASK, &mask);
        const auto size = static_cast<std::uint32_t>(data.size());
        xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, request.requestor, property, atoms_.get("INCR"), 32, 1,
                            &size);
        outgoing_[{request.requestor, property}] =
            Outgoing{request.requestor, property, target, std::move(data), 0, Clock::now()};
        return true;
    }
    xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, request.requestor, property, target, 8,
                        static_cast<std::uint32_t>(data.size()), data.data());
    return true;
}

void X11Selection::continueOutgoing(Outgoing& out) {
    const auto piece = std::min(chunkSize(), out.data.size() - std::min(out.offset, out.data.size()));
    // The last piece is an empty one; after it the transfer is over.
    xcb_change_property(connection_->get(), XCB_PROP_MODE_REPLACE, out.requestor, out.property, out.type, 8,
                        static_cast<std::uint32_t>(piece), out.data.data() + std::min(out.offset, out.data.size()));
    out.offset += piece == 0 ? 1 : piece;
    out.lastProgress = Clock::now();
    connection_->flush();
}

void X11Selection::sendNotify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(connection_->get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    connection_->flush();
}

}  // namespace vel
