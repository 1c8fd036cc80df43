/*
 * Looks at and acts on the X display for the self-test through plain xcb requests on the one
 * connection `x_`. The window questions walk the root's children and ask for each one's map state.
 * Pointer moves go by one of three ways: a warp, XTest's core motion, or a hand-built XTest
 * request naming a physical device. Most queries wait for the server's answer, so a call takes at
 * least a round trip.
 */
#include "host/diagnostics/cover/CoverTestDesk.hpp"

#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <sys/uio.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace vel {

namespace {

// Gives the children bottom to top, or none when the query fails. The ids are copied, as the reply
// that holds them is freed on return.
std::vector<xcb_window_t> rootChildren(XcbConnection& x) {
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    if (!tree) return {};
    const auto* ids = xcb_query_tree_children(tree.get());
    return {ids, ids + xcb_query_tree_children_length(tree.get())};
}

// A window can be destroyed between the listing and this query; the reply is then null and the
// window counts as not viewable.
bool viewable(XcbConnection& x, xcb_window_t window) {
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The 0 asks the server to create the name if it is new, so a missing atom can't be told from this
// result; NONE means that the request failed.
xcb_atom_t atom(XcbConnection& x, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x.get(), xcb_intern_atom(x.get(), 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads one 32-bit unit. A property that is absent, of another type or shorter than four bytes
// gives nullopt, which switchDesktop() takes as no window manager handling desktops.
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

void CoverTestDesk::warpPointer(Point to) {
    xcb_warp_pointer(x_->get(), XCB_NONE, x_->root(), 0, 0, 0, 0, std::int16_t(to.x), std::int16_t(to.y));
    // A warp has no reply to wait for, so without the flush it could sit in xcb's buffer.
    x_->flush();
}

void CoverTestDesk::movePointerAsPhone(Point to) {
    // Detail 0 makes the motion absolute. The cast cuts fractions off, so 540.5 goes out as 540.
    xcb_test_fake_input(x_->get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x_->root(), std::int16_t(to.x),
                        std::int16_t(to.y), 0);
    // A round trip, so the move has happened when the caller looks.
    x_->reply(xcb_get_input_focus_reply, xcb_get_input_focus(x_->get()));
}

std::optional<std::uint8_t> CoverTestDesk::personDevice() {
    // The outer optional says whether the search was made, the inner one what it found, so "no
    // such device" is remembered too. A mouse plugged in later in the run is not noticed.
    if (personDevice_) return *personDevice_;
    // The X server gives its first master pointer the id 2; only slaves attached to that one move
    // the core pointer.
    constexpr std::uint16_t corePointer = 2;
    std::optional<std::uint8_t> found;
    XcbReply<xcb_input_xi_query_device_reply_t> reply(xcb_input_xi_query_device_reply(
        x_->get(), xcb_input_xi_query_device(x_->get(), XCB_INPUT_DEVICE_ALL), nullptr));
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); reply && it.rem && !found;
         xcb_input_xi_device_info_next(&it)) {
        const std::string name(xcb_input_xi_device_info_name(it.data),
                               static_cast<std::size_t>(xcb_input_xi_device_info_name_length(it.data)));
        // The id must fit in seven bits, since the top bit of the device byte in these events is a
        // flag saying that more events follow.
        if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER && it.data->attachment == corePointer &&
            name.find("XTEST") == std::string::npos && it.data->deviceid < 128)
            found = static_cast<std::uint8_t>(it.data->deviceid);
    }
    personDevice_ = found;
    return found;
}

bool CoverTestDesk::movePointerAsPerson(Point to) {
    const auto device = personDevice();
    const auto& input = x_->extension(X11Extension::xinput);
    if (!device || !input.present) return false;
    // XTest's fake input for a device: the request's four-byte header, the
    // device's own motion event (detail 0: absolute, so unaccelerated),
    // then the valuator event carrying x and y. Built by hand, since the
    // generated request has no room for the trailing event.
    constexpr std::uint8_t deviceValuator = 0;
    constexpr std::uint8_t deviceMotionNotify = 5;
    // 68 bytes: header at 0, motion event at 4, valuator event at 36. Zeroed, so fields not set
    // below, such as the motion's detail and the first valuator's index, are 0.
    std::uint8_t request[4 + 32 + 32] = {};
    std::uint8_t* motion = request + 4;
    // Extension event codes are given out by the server at run time, so the type is the
    // extension's first event plus the offset.
    motion[0] = static_cast<std::uint8_t>(input.firstEvent + deviceMotionNotify);
    const std::uint32_t root = x_->root();
    std::memcpy(motion + 8, &root, 4);
    motion[31] = *device;
    std::uint8_t* valuators = request + 36;
    valuators[0] = static_cast<std::uint8_t>(input.firstEvent + deviceValuator);
    valuators[1] = *device;
    valuators[6] = 2;  // two valuators from the first: x and y
    // Device valuators are 32-bit integers on the wire; memcpy puts them into the byte buffer
    // without aliasing or alignment trouble.
    const auto x = static_cast<std::int32_t>(to.x), y = static_cast<std::int32_t>(to.y);
    std::memcpy(valuators + 8, &x, 4);
    std::memcpy(valuators + 12, &y, 4);

    // xcb fills in the opcodes and the length.
    xcb_protocol_request_t protocol{1, &xcb_test_id, XCB_TEST_FAKE_INPUT, 1};
    // xcb_send_request uses the two entries before the one it is given for itself, so the data
    // sits in the third.
    iovec parts[3];
    parts[2] = {request, sizeof request};
    const unsigned sequence = xcb_send_request(x_->get(), XCB_REQUEST_CHECKED, parts + 2, &protocol);
    // Waits for the server's verdict, so the request has been handled, or refused, when this
    // returns.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(x_->get(), xcb_void_cookie_t{sequence}));
    return !error;
}

bool CoverTestDesk::switchDesktop(int step) {
    const auto count = rootCardinal(*x_, "_NET_NUMBER_OF_DESKTOPS");
    const auto current = rootCardinal(*x_, "_NET_CURRENT_DESKTOP");
    if (!count || !current || *count < 2) return false;
    // The extra count keeps the sum from going negative. From desktop 0 of 4 with step -1: (0 - 1
    // + 4) % 4 = 3; from 3 with step 1: (3 + 1 + 4) % 4 = 0.
    const auto target = static_cast<std::uint32_t>((int(*current) + step % int(*count) + int(*count)) % int(*count));
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = x_->root();
    message.type = atom(*x_, "_NET_CURRENT_DESKTOP");
    message.data.data32[0] = target;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Window managers listen on the root with these masks. True means that the request was sent,
    // not that the desktop has changed.
    xcb_send_event(x_->get(), 0, x_->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    x_->flush();
    return true;
}

}  // namespace vel
