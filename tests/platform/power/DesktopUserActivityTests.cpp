#include "platform/power/DesktopUserActivity.hpp"
#include "platform/x11/XConnectionLock.hpp"

#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <systemd/sd-bus.h>
#include <xcb/screensaver.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace vel {
namespace {

using testing::ChildProcess;
using testing::TempFolder;
using testing::XvfbDisplay;

bool onCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// How long the X display has seen no input, in milliseconds.
std::optional<std::uint32_t> idleTime(xcb_connection_t* c) {
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* info = xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, screen->root), nullptr);
    if (!info) return std::nullopt;
    const auto idle = info->ms_since_user_input;
    std::free(info);
    return idle;
}

TEST(DesktopUserActivityTest, aDeclarationWithoutInputStartsTheDisplaysIdleTimeAgain) {
    auto display = XvfbDisplay::start();
    if (!display) {
        if (onCI()) FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "no Xvfb";
    }
    auto* c = vel::connectToX(display->name().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    // Idle for a while first; the server's idle time grows on its own.
    std::optional<std::uint32_t> idle;
    for (int i = 0; i < 400 && (!(idle = idleTime(c)) || *idle < 1000); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(idle && *idle >= 1000);

    DesktopUserActivity activity(display->name(), "unix:path=/nonexistent/bus");
    activity.declare();
    activity.waitUntilDone();
    idle = idleTime(c);
    ASSERT_TRUE(idle);
    EXPECT_LT(*idle, 500u);
    vel::disconnectFromX(c);
}

// The desktop's screen saver service on a private bus, counting calls.
class FakeScreenSaver {
public:
    explicit FakeScreenSaver(const std::string& address) {
        sd_bus_new(&bus_);
        sd_bus_set_address(bus_, address.c_str());
        sd_bus_set_bus_client(bus_, 1);
        if (sd_bus_start(bus_) < 0) return;
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("SimulateUserActivity", "", "", &FakeScreenSaver::simulate, 0),
            SD_BUS_VTABLE_END,
        };
        if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                     vtable, this) < 0)
            return;
        if (sd_bus_request_name(bus_, "org.freedesktop.ScreenSaver", 0) < 0) return;
        serving = true;
        thread_ = std::thread([this] {
            while (!stop_) {
                if (sd_bus_process(bus_, nullptr) > 0) continue;
                sd_bus_wait(bus_, 20'000);
            }
        });
    }
    ~FakeScreenSaver() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        sd_bus_flush_close_unref(bus_);
    }

    bool serving = false;
    std::atomic<int> calls{0};

private:
    static int simulate(sd_bus_message* message, void* self, sd_bus_error*) {
        ++static_cast<FakeScreenSaver*>(self)->calls;
        return sd_bus_reply_method_return(message, "");
    }
    sd_bus* bus_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(DesktopUserActivityTest, theSessionsScreenSaverServiceIsToldWhenOneRuns) {
    TempFolder folder;
    const std::string address = "unix:path=" + (folder.path / "bus").string();
    ChildProcess daemon("/usr/bin/dbus-daemon",
                        {"--session", "--nofork", "--nopidfile", "--address=" + address, "--print-address=1"});
    ASSERT_TRUE(daemon.readLine(std::chrono::seconds(10)));

    // Nobody owns the name: nothing to call, nothing fails.
    DesktopUserActivity activity("", address);
    activity.declare();
    activity.waitUntilDone();

    FakeScreenSaver screenSaver(address);
    ASSERT_TRUE(screenSaver.serving);
    activity.declare();
    activity.declare();
    activity.waitUntilDone();
    EXPECT_EQ(screenSaver.calls.load(), 2);
}

}  // namespace
}  // namespace vel
