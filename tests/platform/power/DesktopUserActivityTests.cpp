/*
 * Checks the two ways a declaration of user activity takes effect: the X server's idle time starts
 * again, and the session's screen saver service is called if there is one. Each test isolates one
 * way, the first with an unreachable session bus and the second with a mock service. Declared work
 * may still be running when declare returns, so both tests wait for it before they look at the
 * result.
 */
#include "platform/power/DesktopUserActivity.hpp"
#include "platform/x11/XcbConnection.hpp"

#include "tests/support/PrivateBuses.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <xcb/screensaver.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace vel {
namespace {

using testing::PrivateBuses;
using testing::ScopedEnvironment;
using testing::XvfbDisplay;

// A missing Xvfb fails the test on CI, where a skip could go unnoticed, and skips it elsewhere.
bool onCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// How long the X display has seen no input, in milliseconds.
std::optional<std::uint32_t> idleTime(XcbConnection& x) {
    const auto info = x.reply(xcb_screensaver_query_info_reply, xcb_screensaver_query_info(x.get(), x.root()));
    if (!info) return std::nullopt;
    return info->ms_since_user_input;
}

TEST(DesktopUserActivityTest, aDeclarationWithoutInputStartsTheDisplaysIdleTimeAgain) {
    auto display = XvfbDisplay::start();
    if (!display) {
        if (onCI()) FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "no Xvfb";
    }
    auto x = XcbConnection::open(display->name());
    // Idle for a while first; the server's idle time grows on its own.
    std::optional<std::uint32_t> idle;
    // Waits at most 400 times 10 ms, about 4 seconds, until the display has been idle for a
    // second. A failed query counts as not yet idle and is tried again.
    for (int i = 0; i < 400 && (!(idle = idleTime(*x)) || *idle < 1000); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(idle && *idle >= 1000);

    // Set before the bus is opened, so no screen saver service can be reached and only the X path
    // can reset the idle time.
    const ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    DesktopUserActivity activity(DbusBus::open(DbusBus::Kind::session), display->name());
    activity.declare();
    activity.waitUntilDone();
    idle = idleTime(*x);
    ASSERT_TRUE(idle);
    // At least 1000 ms had passed before, so a value under 500 can only come from a restart. The
    // margin allows for a slow machine.
    EXPECT_LT(*idle, 500u);
}

// How often the mock screen saver was asked to simulate activity.
int simulatedActivity(PrivateBuses& buses) {
    const auto calls = buses.send(false, {"--dest=org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                          "org.freedesktop.DBus.Mock.GetMethodCalls", "string:SimulateUserActivity"});
    // A failed query gives -1, so it cannot pass for zero calls.
    if (!calls) return -1;
    int count = 0;
    // Each recorded call is printed as one "struct {". Moving on by one character keeps the same
    // match from being found again.
    for (std::size_t at = 0; (at = calls->find("struct {", at)) != std::string::npos; ++at) ++count;
    return count;
}

TEST(DesktopUserActivityTest, theSessionsScreenSaverServiceIsToldWhenOneRuns) {
    VELMORA_START_BUSES(buses);

    // Nobody owns the name: nothing to call, nothing fails.
    DesktopUserActivity activity(DbusBus::open(DbusBus::Kind::session));
    activity.declare();
    activity.waitUntilDone();

    const std::string iface = "org.freedesktop.ScreenSaver";
    ASSERT_TRUE(buses->startMock(false, iface, {iface, "/org/freedesktop/ScreenSaver", iface}));
    // The mock knows only the methods added to it, so this has to come before the next
    // declarations.
    ASSERT_TRUE(buses->send(false, {"--dest=" + iface, "/org/freedesktop/ScreenSaver",
                                    "org.freedesktop.DBus.Mock.AddMethod", "string:" + iface,
                                    "string:SimulateUserActivity", "string:", "string:", "string:"}));
    activity.declare();
    activity.declare();
    activity.waitUntilDone();
    // Exactly two: the declaration made before the service ran is not delivered late, and the two
    // after it are not merged. The same object made all three, so it finds a service that starts
    // later.
    EXPECT_EQ(simulatedActivity(*buses), 2);
}

}  // namespace
}  // namespace vel
