/*
 * Opens an X connection, checks for the extensions that input needs and wraps the requests made on
 * it. The constructor also selects keymap and monitor events, and the event bases it stores let
 * whoever reads the event queue tell them apart. Keys, buttons and motion are only buffered, while
 * the held state, the monitors and the pointer position are queries that wait for a reply. A query
 * without a reply counts as nothing found.
 */
#include "platform/input/XTestConnection.hpp"

#include "platform/keyboard/XkbDisplay.hpp"

#include <xcb/randr.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <string_view>

namespace vel {
namespace {

// The protocol carries these coordinates as signed 16-bit numbers, and converting a double beyond
// that range is undefined, so the clamp comes first: 40000 becomes 32767. The cast then drops the
// fraction, so 10.9 becomes 10.
std::int16_t coordinate(double v) {
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// The XTEST slave device of the core keyboard or pointer, by its fixed
// name; a second master's XTEST devices are someone else's.
std::optional<std::uint8_t> coreXTestDevice(xcb_connection_t* c, std::string_view name) {
    // The null last argument discards error details; a failed query shows only as an empty reply.
    XcbReply<xcb_input_xi_query_device_reply_t> reply(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!reply) return std::nullopt;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
        // The name arrives with a length and no terminating null.
        const std::string_view deviceName(xcb_input_xi_device_info_name(it.data), it.data->name_len);
        // XInput 2 device ids have 16 bits, but the state query in heldByXTest() takes 8, so a
        // larger id could not be asked about.
        if (deviceName == name && it.data->deviceid < 256) return static_cast<std::uint8_t>(it.data->deviceid);
    }
    return std::nullopt;
}

// The numbers of the keys or buttons down in a device state bit mask.
void collectDown(const std::uint8_t* bits, int count, std::vector<std::uint8_t>& out) {
    // Number i is bit i % 8 of byte i / 8, so keycode 38 is bit 6 of byte 4. The limit of 256 fits
    // both the 32-byte masks and the 8-bit numbers in `out`.
    for (int i = 0; i < count && i < 256; ++i)
        if (bits[i / 8] & (1u << (i % 8))) out.push_back(static_cast<std::uint8_t>(i));
}

}  // namespace

XTestConnection::XTestConnection(const std::string& display) : x_(openKeyboardDisplay(display)) {
    auto* c = x_->get();
    // Every extension is asked for in one round trip, this first time.
    if (!x_->extension(X11Extension::xtest).present)
        throw X11Error(X11Error::Code::missingExtension, "the X server has no XTEST extension to post input with");

    const auto keyboard = setUpXkb(*x_);
    keyboardDevice_ = keyboard.deviceId;
    xkbEventBase_ = keyboard.eventBase;

    root_ = x_->root();
    // Set once here, so a later change of the screen size does not show in it.
    rootBounds_ = {0, 0, static_cast<double>(x_->screen().width_in_pixels),
                   static_cast<double>(x_->screen().height_in_pixels)};

    // Word of keymap changes, which the keyboard reads again when it next
    // needs the keymap.
    const std::uint16_t keymapEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    // MapNotify is selected by map part, and a change to a part left out of this mask would bring
    // no event.
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                   XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                   XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_KEY_BEHAVIORS |
                                   XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    // The event mask goes in twice, as the events this call affects and as those selected whole,
    // with nothing to clear between them. The map parts go in twice as well, as the parts to
    // change and their new value. No per-event details remain, hence the null.
    xcb_xkb_select_events(c, static_cast<xcb_xkb_device_spec_t>(keyboardDevice_), keymapEvents, 0, keymapEvents,
                          mapParts, mapParts, nullptr);

    // RandR 1.5 introduced the monitor list. With an older server randrEventBase_ stays empty,
    // which also keeps monitors() from sending a request the server does not know.
    if (const auto& randr = x_->extension(X11Extension::randr); randr.atLeast(1, 5)) {
        randrEventBase_ = randr.firstEvent;
        xcb_randr_select_input(c, root_, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    }
    // Finding the XTEST devices by name takes the device query of XInput 2.
    hasXInput_ = x_->extension(X11Extension::xinput).atLeast(2, 0);
    // Without this the event selections would sit in the buffer until something later sent them.
    flush();
}

bool XTestConnection::isBroken() const { return x_->isLost(); }

// The time field of a fake input is a delay, and XCB_CURRENT_TIME, which is 0, means none. The
// root and position count only for motion.
void XTestConnection::key(std::uint8_t keycode, bool down) {
    xcb_test_fake_input(get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void XTestConnection::button(std::uint8_t button, bool down) {
    xcb_test_fake_input(get(), down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
}

void XTestConnection::motion(Point p) {
    // Detail 0: absolute, on the given root.
    xcb_test_fake_input(get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, coordinate(p.x), coordinate(p.y), 0);
}

void XTestConnection::flush() { xcb_flush(get()); }

void XTestConnection::roundTrip() {
    // The answer itself is not used. The server handles one connection's requests in order, so a
    // reply to this cheap one shows that the earlier ones are done. On a broken connection the
    // call returns with no reply.
    XcbReply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(get(), xcb_get_input_focus(get()), nullptr));
}

XTestConnection::Held XTestConnection::heldByXTest() {
    Held held;
    if (!hasXInput_) return held;
    auto* c = get();
    // Appends what one device holds to `out`; a missing device or reply leaves `out` as it was.
    const auto read = [&](std::string_view name, std::uint8_t stateClass, std::vector<std::uint8_t>& out) {
        const auto device = coreXTestDevice(c, name);
        if (!device) return;
        XcbReply<xcb_input_query_device_state_reply_t> state(
            xcb_input_query_device_state_reply(c, xcb_input_query_device_state(c, *device), nullptr));
        if (!state) return;
        for (auto it = xcb_input_query_device_state_classes_iterator(state.get()); it.rem;
             xcb_input_input_state_next(&it)) {
            // A device may report several classes, each with its own layout behind a common
            // header. The casts below hold only for an entry of the class asked for.
            if (it.data->class_id != stateClass) continue;
            if (stateClass == XCB_INPUT_INPUT_CLASS_KEY) {
                const auto* keys = reinterpret_cast<const xcb_input_key_state_t*>(it.data);
                collectDown(keys->keys, keys->num_keys, out);
            } else {
                const auto* buttons = reinterpret_cast<const xcb_input_button_state_t*>(it.data);
                collectDown(buttons->buttons, buttons->num_buttons, out);
            }
        }
    };
    read("Virtual core XTEST keyboard", XCB_INPUT_INPUT_CLASS_KEY, held.keys);
    read("Virtual core XTEST pointer", XCB_INPUT_INPUT_CLASS_BUTTON, held.buttons);
    // Button 0 does not exist; its bit is unused.
    std::erase(held.buttons, 0);
    return held;
}

std::vector<Rect> XTestConnection::monitors() {
    std::vector<Rect> out;
    if (!randrEventBase_) return out;
    XcbReply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(get(), xcb_randr_get_monitors(get(), root_, 1), nullptr));
    if (!reply) return out;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it))
        out.push_back({static_cast<double>(it.data->x), static_cast<double>(it.data->y),
                       static_cast<double>(it.data->width), static_cast<double>(it.data->height)});
    return out;
}

std::optional<Point> XTestConnection::pointer() {
    XcbReply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(get(), xcb_query_pointer(get(), root_), nullptr));
    // On another screen the coordinates would be relative to that screen's root, not to root_.
    if (!reply || !reply->same_screen) return std::nullopt;
    return Point{static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)};
}

}  // namespace vel
