/*
 * Drives an X server through XTEST as a second master device, so that its input arrives from a
 * different device pair than the core one. The constructor finds or adds that master and makes it
 * this connection's client pointer, which every later fake event depends on. The public actions
 * queue their events through one helper and end with a round trip, so the server has handled them
 * on return. The free function at the end skips the master setup and so posts through the default
 * pair.
 */
#include "tests/support/LocalPerson.hpp"

#include "platform/x11/XConnectionLock.hpp"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vel::testing {

namespace {

const char* const masterName = "person";

xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The server handles one connection's requests in order, so the reply to this harmless query shows
// that everything queued before it has been processed. Waiting for the reply also flushes the
// output buffer.
void roundTrip(xcb_connection_t* connection) { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

// Returns the device id of the pointer half of our master pair, or -1 when there is none. The
// server makes two devices from one added name, "person pointer" and "person keyboard", hence the
// suffix in the comparison.
int masterPointer(xcb_connection_t* connection) {
    auto* reply = xcb_input_xi_query_device_reply(connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr);
    int id = -1;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply); reply && it.rem; xcb_input_xi_device_info_next(&it)) {
        const std::string name(xcb_input_xi_device_info_name(it.data),
                               static_cast<std::size_t>(xcb_input_xi_device_info_name_length(it.data)));
        if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER && name == std::string(masterName) + " pointer") {
            id = it.data->deviceid;
        }
    }
    std::free(reply);
    return id;
}

}  // namespace

LocalPerson::LocalPerson(const std::string& display) : connection_(vel::connectToX(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot open " + display);
    root_ = rootOf(connection_);
    // XInput 2 expects a client to announce its version before it uses the other requests; the
    // answer itself is not needed.
    std::free(xcb_input_xi_query_version_reply(connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr));
    // A master belongs to the server and outlasts the connection that added it, so a later
    // instance on the same display reuses it and does not add a second of the same name.
    if (masterPointer(connection_) < 0) {
        const auto length = std::strlen(masterName);
        // The name is padded with zeros to a multiple of four bytes, and the change states its
        // length in four-byte units. For "person", 6 bytes become 8; with the 8-byte head that
        // makes 16 bytes, a length of 4. The unpadded 6 goes in the head as the name's length.
        const auto padded = (length + 3) / 4 * 4;
        std::vector<std::uint8_t> change(sizeof(xcb_input_add_master_t) + padded, 0);
        xcb_input_add_master_t head{XCB_INPUT_HIERARCHY_CHANGE_TYPE_ADD_MASTER,
                                    static_cast<std::uint16_t>(change.size() / 4),
                                    static_cast<std::uint16_t>(length), 1, 1};
        std::memcpy(change.data(), &head, sizeof head);
        std::memcpy(change.data() + sizeof head, masterName, length);
        auto* error = xcb_request_check(connection_, xcb_input_xi_change_hierarchy_checked(
            connection_, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(change.data())));
        if (error) {
            std::free(error);
            throw std::runtime_error("cannot add a second master device");
        }
    }
    // Adding the master does not return its id, so the devices are listed again to learn it.
    const int pointer = masterPointer(connection_);
    if (pointer < 0) throw std::runtime_error("the second master device did not appear");
    // Core events of this client go to its client pointer's pair, whose
    // XTEST devices then carry the fake input.
    auto* error = xcb_request_check(connection_, xcb_input_xi_set_client_pointer_checked(
        connection_, XCB_NONE, static_cast<xcb_input_device_id_t>(pointer)));
    if (error) {
        std::free(error);
        throw std::runtime_error("cannot choose the second master");
    }
}

LocalPerson::~LocalPerson() { vel::disconnectFromX(connection_); }

// Only queues the event; the caller must finish with `roundTrip`. The coordinates matter for
// motion alone, where detail 0 makes them absolute, so keys and buttons pass zeros.
void LocalPerson::fake(std::uint8_t type, std::uint8_t detail, int x, int y) {
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
}

void LocalPerson::moveTo(int x, int y) {
    fake(XCB_MOTION_NOTIFY, 0, x, y);
    roundTrip(connection_);
}

void LocalPerson::pressKey(int keycode) {
    fake(XCB_KEY_PRESS, static_cast<std::uint8_t>(keycode), 0, 0);
    fake(XCB_KEY_RELEASE, static_cast<std::uint8_t>(keycode), 0, 0);
    roundTrip(connection_);
}

void LocalPerson::click(int x, int y, int button) {
    fake(XCB_MOTION_NOTIFY, 0, x, y);
    fake(XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button), 0, 0);
    fake(XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), 0, 0);
    roundTrip(connection_);
}

void LocalPerson::wiggle(int count) {
    // Neighbouring steps always differ in position, so each one is a real move: step 0 is at (100,
    // 100), step 199 at (299, 100) and step 200 at (100, 101).
    for (int i = 0; i < count; ++i) fake(XCB_MOTION_NOTIFY, 0, 100 + i % 200, 100 + (i / 200) % 200);
    roundTrip(connection_);
}

void postAsHost(const std::string& display, int moves) {
    auto* connection = vel::connectToX(display.c_str(), nullptr);
    const auto root = rootOf(connection);
    for (int i = 0; i < moves; ++i) {
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(10 + i),
                            20, 0);
    }
    xcb_test_fake_input(connection, XCB_KEY_PRESS, 38, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_KEY_RELEASE, 38, XCB_CURRENT_TIME, root, 0, 0, 0);
    // Without this wait the connection could close with events still in its output buffer.
    roundTrip(connection);
    vel::disconnectFromX(connection);
}

}  // namespace vel::testing
