/*
 * Opens a screen-sized window with the keyboard focus and records the key, button and motion
 * events that reach it. open() prepares the connection, the keymap and the window in full before
 * the constructor starts the reader thread. From then on read() uses the connection and the
 * keymap, and appends to events_ under mutex_, signalling changed_ for each addition. The waiting
 * and reading methods work from events_ under the same mutex. A separate function,
 * xtestKeysDown(), uses a short connection of its own to ask which keys a device holds.
 */
#include "tests/support/XProbeWindow.hpp"

#include "platform/x11/XConnectionLock.hpp"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
// The xkb header has a field called `explicit`, which is a keyword in C++, so it is renamed while
// the header is read.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace vel::testing {

// Holds the X and xkbcommon resources. Once the reader thread runs, that thread alone uses the
// connection and the keymap, so mutex_ does not cover them.
struct XProbeWindow::X {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    std::int32_t device = -1;
    // The event code shared by all XKB events; the event's second byte tells which kind it is.
    std::uint8_t xkbBase = 0;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    // Set by read() when the server reports a keyboard or map change, and cleared when the next
    // key event loads the keymap.
    bool keymapStale = false;
    // A pipe that ends the reader's poll: the destructor writes to wake[1] and read() watches
    // wake[0].
    int wake[2] = {-1, -1};

    // If the fetch fails, the previous keymap and state stay in use, and no new attempt is made
    // until another change is reported. The state is replaced together with the keymap because it
    // belongs to the keymap it was made from.
    void loadKeymap() {
        keymapStale = false;
        if (auto* fresh = xkb_x11_keymap_new_from_device(context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
            if (state) xkb_state_unref(state);
            if (keymap) xkb_keymap_unref(keymap);
            keymap = fresh;
            state = xkb_state_new(keymap);
        }
    }
    // The checks matter because open() can give up at several points, leaving the later fields
    // unset.
    ~X() {
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
        if (c) vel::disconnectFromX(c);
        for (int fd : wake)
            if (fd >= 0) ::close(fd);
    }
};

namespace {

void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// Events other than the map notice are read and dropped, which is why this runs before the reader
// thread starts. The queue is emptied before each poll, since xcb may already hold events that the
// socket no longer shows.
bool waitForMap(xcb_connection_t* c, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (auto* event = xcb_poll_for_event(c)) {
            // The top bit only marks events sent by another client, so it is masked off before the
            // type is compared.
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(c)) return false;
        pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(left.count()));
    }
}

}  // namespace

// On failure the local X object releases whatever had been set up so far.
std::unique_ptr<XProbeWindow> XProbeWindow::open(const std::string& display, std::string* whyNot) {
    const auto fail = [whyNot](const char* reason) {
        if (whyNot) *whyNot = reason;
        return nullptr;
    };
    auto x = std::make_unique<X>();
    x->c = vel::connectToX(display.c_str(), nullptr);
    if (xcb_connection_has_error(x->c)) return fail("the display cannot be reached");
    // The XKB extension has to be set up on the connection before the keyboard device and its
    // keymap can be asked for. The call also fills in xkbBase, which read() needs to recognise XKB
    // events.
    if (!xkb_x11_setup_xkb_extension(x->c, 1, 0, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &x->xkbBase,
                                     nullptr))
        return fail("the display has no XKB");
    x->device = xkb_x11_get_core_keyboard_device_id(x->c);
    x->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    x->loadKeymap();
    if (!x->keymap || ::pipe(x->wake) != 0) return fail("no keymap");
    const std::uint16_t keymapEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(x->c, static_cast<xcb_xkb_device_spec_t>(x->device), keymapEvents, 0, keymapEvents, 0xFF,
                          0xFF, nullptr);

    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(x->c)).data;
    x->window = xcb_generate_id(x->c);
    // The structure mask brings the map notice that waitForMap() looks for; the other masks bring
    // the input that read() records.
    const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                               XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                               XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(x->c, XCB_COPY_FROM_PARENT, x->window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(x->c, x->window);
    xcb_flush(x->c);
    // Mapped before it can take the focus. A window manager that lost the
    // request would leave this waiting for good: a test says so instead.
    if (!waitForMap(x->c, std::chrono::seconds(20))) return fail("the probe window was not mapped within 20 s");
    // The server refuses the focus to a window that is not viewable, so this has to follow the
    // wait. The sync() after it makes sure the focus request has been handled before a test starts
    // typing.
    xcb_set_input_focus(x->c, XCB_INPUT_FOCUS_POINTER_ROOT, x->window, XCB_CURRENT_TIME);
    sync(x->c);
    return std::unique_ptr<XProbeWindow>(new XProbeWindow(std::move(x)));
}

// The thread starts in the body, when the members that read() uses have been constructed.
XProbeWindow::XProbeWindow(std::unique_ptr<X> x) : x_(std::move(x)) { reader_ = std::thread([this] { read(); }); }

// The byte ends a poll that has no timeout. The join has to come before the members are destroyed,
// because the thread uses them until it returns.
XProbeWindow::~XProbeWindow() {
    const char stop = 0;
    [[maybe_unused]] auto written = ::write(x_->wake[1], &stop, 1);
    reader_.join();
}

void XProbeWindow::read() {
    pollfd fds[2] = {{xcb_get_file_descriptor(x_->c), POLLIN, 0}, {x_->wake[0], POLLIN, 0}};
    while (!xcb_connection_has_error(x_->c)) {
        // Takes everything xcb has queued before polling: events already read from the socket
        // would not wake the poll.
        while (auto* event = xcb_poll_for_event(x_->c)) {
            const std::uint8_t type = event->response_type & 0x7F;
            std::optional<ProbeEvent> seen;
            if (type == x_->xkbBase) {
                const auto kind = reinterpret_cast<const std::uint8_t*>(event)[1];
                // Read again when a key needs it, as toolkits do.
                if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) x_->keymapStale = true;
            } else if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
                if (x_->keymapStale) x_->loadKeymap();
                // The low 8 bits of the state are the modifiers and bits 13 and 14 the layout
                // group. A state of 0x2001 gives modifier mask 1 (Shift) and group 1, the second
                // layout. X reports the state from just before the event, so a press of Shift does
                // not yet include Shift itself.
                xkb_state_update_mask(x_->state, key->state & 0xFF, 0, 0, 0, 0, (key->state >> 13) & 3);
                ProbeEvent e;
                e.kind = type == XCB_KEY_PRESS ? ProbeEvent::Kind::keyPress : ProbeEvent::Kind::keyRelease;
                e.detail = key->detail;
                e.state = key->state;
                e.keysym = xkb_state_key_get_one_sym(x_->state, key->detail);
                char text[64] = {};
                // The text is cut to what fits in 64 bytes with its ending zero. Releases get a
                // text too, so code that collects typing has to look at presses only.
                xkb_state_key_get_utf8(x_->state, key->detail, text, sizeof text);
                e.text = text;
                seen = e;
            } else if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE || type == XCB_MOTION_NOTIFY) {
                // Button and motion events have the same layout in X, so one cast serves for both.
                // The positions kept are relative to the root.
                const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
                ProbeEvent e;
                e.kind = type == XCB_BUTTON_PRESS     ? ProbeEvent::Kind::buttonPress
                         : type == XCB_BUTTON_RELEASE ? ProbeEvent::Kind::buttonRelease
                                                      : ProbeEvent::Kind::motion;
                e.detail = button->detail;
                e.state = button->state;
                e.x = button->root_x;
                e.y = button->root_y;
                seen = e;
            }
            std::free(event);
            if (seen) {
                std::lock_guard lock(mutex_);
                events_.push_back(*seen);
                changed_.notify_all();
            }
        }
        xcb_flush(x_->c);
        // Waits without a limit for data from the server or for the destructor's byte. A failed
        // poll ends the thread as well.
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
    }
}

// `done` is checked at once, so earlier events count, and then again on each wake-up. It runs with
// mutex_ held and must not call events(), typed() or clear(), which would lock it again. The
// result is false if `done` still fails at the timeout.
bool XProbeWindow::waitFor(const std::function<bool(const std::vector<ProbeEvent>&)>& done,
                           std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

std::vector<ProbeEvent> XProbeWindow::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

std::string XProbeWindow::typed() {
    std::string out;
    for (const auto& e : events())
        if (e.kind == ProbeEvent::Kind::keyPress) out += e.text;
    return out;
}

// Joins the text itself because typed() would lock mutex_ a second time. The match is exact: once
// "abc" has been recorded, a wait for "ab" fails until clear() is called.
bool XProbeWindow::waitForTyped(const std::string& text, std::chrono::milliseconds timeout) {
    return waitFor(
        [&](const std::vector<ProbeEvent>& events) {
            std::string out;
            for (const auto& e : events)
                if (e.kind == ProbeEvent::Kind::keyPress) out += e.text;
            return out == text;
        },
        timeout);
}

void XProbeWindow::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

// An empty list means that the device was read and holds no key. No value means that the display,
// the device or its state could not be had.
std::optional<std::vector<std::uint8_t>> xtestKeysDown(const std::string& display, const std::string& device) {
    auto* c = vel::connectToX(display.c_str(), nullptr);
    std::optional<std::vector<std::uint8_t>> out;
    if (!xcb_connection_has_error(c)) {
        std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr));
        auto* devices = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr);
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); devices && it.rem;
             xcb_input_xi_device_info_next(&it)) {
            // The name in the reply has no ending zero, so its length has to be passed along.
            if (std::string_view(xcb_input_xi_device_info_name(it.data), it.data->name_len) != device) continue;
            auto* state = xcb_input_query_device_state_reply(
                c, xcb_input_query_device_state(c, static_cast<std::uint8_t>(it.data->deviceid)), nullptr);
            if (!state) break;
            out.emplace();
            for (auto s = xcb_input_query_device_state_classes_iterator(state); s.rem; xcb_input_input_state_next(&s)) {
                if (s.data->class_id != XCB_INPUT_INPUT_CLASS_KEY) continue;
                const auto* keys = reinterpret_cast<const xcb_input_key_state_t*>(s.data);
                // The keys are a bitmap with one bit per keycode: keycode 38 is bit 6 of byte 4.
                // The loop stops at 256 because the results are stored as single bytes.
                for (int k = 0; k < keys->num_keys && k < 256; ++k)
                    if (keys->keys[k / 8] & (1u << (k % 8))) out->push_back(static_cast<std::uint8_t>(k));
            }
            std::free(state);
            break;
        }
        std::free(devices);
    }
    vel::disconnectFromX(c);
    return out;
}

}  // namespace vel::testing
