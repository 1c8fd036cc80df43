#include "platform/power/DesktopUserActivity.hpp"

#include "platform/x11/XConnectionLock.hpp"

#include <systemd/sd-bus.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vel {
namespace {

constexpr std::uint64_t callTimeout = 1'000'000;  // microseconds
constexpr const char* serviceName = "org.freedesktop.ScreenSaver";

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// One method call with the time-out; the reply, or none on any failure.
Message call(sd_bus* bus, const char* destination, const char* path, const char* interface, const char* member,
             const char* argument = nullptr) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, destination, path, interface, member) < 0) return nullptr;
    Message request(raw);
    if (argument && sd_bus_message_append(request.get(), "s", argument) < 0) return nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call(bus, request.get(), callTimeout, &error, &reply);
    sd_bus_error_free(&error);
    return result < 0 ? nullptr : Message(reply);
}

}  // namespace

std::unique_ptr<UserActivity> makeUserActivity() { return std::make_unique<DesktopUserActivity>(); }

DesktopUserActivity::DesktopUserActivity(std::string display, std::string busAddress)
    : display_(std::move(display)),
      busAddress_(std::move(busAddress)),
      queue_(std::make_unique<SerialQueue>("velmora.activity")) {}

DesktopUserActivity::~DesktopUserActivity() {
    queue_->sync([this] {
        disconnectFromX(connection_);
        if (bus_) sd_bus_flush_close_unref(bus_);
        connection_ = nullptr;
        bus_ = nullptr;
    });
    queue_.reset();
}

void DesktopUserActivity::declare() {
    queue_->async([this] { declareOnQueue(); });
}

void DesktopUserActivity::waitUntilDone() {
    queue_->sync([] {});
}

void DesktopUserActivity::declareOnQueue() {
    wakeDisplay();
    tellScreenSaver();
}

void DesktopUserActivity::wakeDisplay() {
    if (connection_ && xcb_connection_has_error(connection_)) {
        disconnectFromX(connection_);
        connection_ = nullptr;
    }
    if (!connection_) {
        const char* name = display_.empty() ? std::getenv("DISPLAY") : display_.c_str();
        if (!name || !*name) return;
        connection_ = connectToX(name, nullptr);
        if (xcb_connection_has_error(connection_)) return;  // tried again next time
    }
    auto* c = connection_;
    xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
    const auto* dpms = xcb_get_extension_data(c, &xcb_dpms_id);
    if (dpms && dpms->present) {
        Reply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr));
        if (info && info->state) xcb_dpms_force_level(c, XCB_DPMS_DPMS_MODE_ON);
    }
    // Waits for the server, so that the display is awake when this returns.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void DesktopUserActivity::tellScreenSaver() {
    if (bus_ && sd_bus_is_open(bus_) <= 0) {
        sd_bus_flush_close_unref(bus_);
        bus_ = nullptr;
    }
    if (!bus_) {
        sd_bus* bus = nullptr;
        int result = 0;
        if (busAddress_.empty()) {
            result = sd_bus_open_user(&bus);
        } else if ((result = sd_bus_new(&bus)) >= 0) {
            sd_bus_set_address(bus, busAddress_.c_str());
            sd_bus_set_bus_client(bus, 1);
            result = sd_bus_start(bus);
        }
        if (result < 0) {
            if (bus) sd_bus_unref(bus);
            return;
        }
        bus_ = bus;
    }
    const auto owned = call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "NameHasOwner", serviceName);
    int hasOwner = 0;
    if (!owned || sd_bus_message_read(owned.get(), "b", &hasOwner) < 0 || !hasOwner) return;
    call(bus_, serviceName, "/org/freedesktop/ScreenSaver", serviceName, "SimulateUserActivity");
}

}  // namespace vel
