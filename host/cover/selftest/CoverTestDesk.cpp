/*
 * Acts as a test's eyes and hands on an X desktop: it reads which top-level windows show and which
 * lies on top, and moves the pointer or asks for another desktop. The queries block for the
 * server's reply on the one connection in `x_`, and a missing reply becomes an empty or negative
 * answer. Requests on one connection are handled in order, so a query sees the effect of an
 * earlier pointer move.
 */
#include "host/cover/selftest/CoverTestDesk.hpp"

#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace vel {

namespace {

// The ids point into the reply, so they are copied out before it is freed on return.
std::vector<xcb_window_t> rootChildren(XcbConnection& x) {
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    if (!tree) return {};
    const auto* ids = xcb_query_tree_children(tree.get());
    return {ids, ids + xcb_query_tree_children_length(tree.get())};
}

// A window destroyed since the tree was read gives no reply and counts as not viewable.
bool viewable(XcbConnection& x, xcb_window_t window) {
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_atom_t atom(XcbConnection& x, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x.get(), xcb_intern_atom(x.get(), 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads one 32-bit unit. A property that isn't set comes back with format 0, so it yields nullopt
// rather than a made-up zero.
std::optional<std::uint32_t> rootCardinal(XcbConnection& x, const char* name) {
    const auto property = atom(x, name);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x.get(), xcb_get_property(x.get(), 0, x.root(), property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

CoverTestDesk::CoverTestDesk(std::optional<std::string> display) : x_(XcbConnection::open(display)) {}

std::set<std::uint32_t> CoverTestDesk::mappedTopLevels() {
    std::set<std::uint32_t> mapped;
    for (const auto window : rootChildren(*x_))
        if (viewable(*x_, window)) mapped.insert(window);
    return mapped;
}

// The first viewable window from the top decides; unmapped ones above it are skipped.
bool CoverTestDesk::topmostIsOneOf(const std::set<std::uint32_t>& windows) {
    const auto children = rootChildren(*x_);
    // The tree lists the root's children bottom to top.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (viewable(*x_, *it)) return windows.contains(*it);
    return false;
}

Point CoverTestDesk::pointer() {
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(x_->get(), xcb_query_pointer(x_->get(), x_->root()), nullptr));
    if (!reply) return {};
    return {double(reply->root_x), double(reply->root_y)};
}

// With no source window the move is unconditional, and with the root as destination the
// coordinates are absolute. Fractions are cut off.
void CoverTestDesk::warpPointer(Point to) {
    xcb_warp_pointer(x_->get(), XCB_NONE, x_->root(), 0, 0, 0, 0, std::int16_t(to.x), std::int16_t(to.y));
    x_->flush();
}

void CoverTestDesk::movePointerAsPhone(Point to) {
    // Goes through the XTEST extension, so the server treats it as device input, unlike a warp.
    // The 0 after the event type makes the position absolute.
    xcb_test_fake_input(x_->get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x_->root(), std::int16_t(to.x),
                        std::int16_t(to.y), 0);
    // A round trip, so the move has happened when the caller looks.
    std::free(xcb_get_input_focus_reply(x_->get(), xcb_get_input_focus(x_->get()), nullptr));
}

bool CoverTestDesk::switchDesktop(int step) {
    const auto count = rootCardinal(*x_, "_NET_NUMBER_OF_DESKTOPS");
    const auto current = rootCardinal(*x_, "_NET_CURRENT_DESKTOP");
    if (!count || !current || *count < 2) return false;
    // The remainder of a negative step is negative, so the count is added before the last modulo:
    // from desktop 0 of 4, step -1 gives (0 - 1 + 4) % 4 = 3.
    const auto target = static_cast<std::uint32_t>((int(*current) + step % int(*count) + int(*count)) % int(*count));
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = x_->root();
    message.type = atom(*x_, "_NET_CURRENT_DESKTOP");
    message.data.data32[0] = target;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Changing the property directly would switch nothing; the request goes to the root with the
    // substructure masks, where the window manager picks it up. True means it was sent, not that
    // the switch has happened.
    xcb_send_event(x_->get(), 0, x_->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    x_->flush();
    return true;
}

}  // namespace vel
