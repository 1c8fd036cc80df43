#include "tests/e2e/DesktopPhone.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/PrivateBuses.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

constexpr const char* notificationServer = "org.freedesktop.Notifications";

// What the notification server was asked to show so far.
std::string notifyCalls(PrivateBuses& buses) {
    return buses
        .send(false, {std::string("--dest=") + notificationServer, "/org/freedesktop/Notifications",
                      "org.freedesktop.DBus.Mock.GetMethodCalls", "string:Notify"})
        .value_or("");
}

}  // namespace

// The tray application on a display that cannot fake input: a phone that
// connects is told about in a desktop notification, its name shown as text
// even where the server reads markup.
TEST(AccessibilityNotification, APhoneConnectingToAHostThatCannotControlTheDesktopIsNamedEscaped) {
    VELMORA_START_XVFB(xvfb, XvfbServer::Options{.xtest = false});
    VELMORA_START_BUSES(buses);
    ASSERT_TRUE(buses->startMock(false, notificationServer, {"--template", "notification_daemon"}));

    TempFolder home;
    const auto port = freePort();
    ChildProcess host(VELMORA_HOST_BINARY,
                      {"--port", std::to_string(port), "--test-pattern", "--auto-approve", "--launched-at-login", "--store",
                       (home.path / "store").string(), "--relay", "127.0.0.1:9"},
                      privateDesktopEnvironment(home.path, xvfb->display(), buses->sessionAddress()));
    // A tray application logs to the journal, so its listener is found by knocking.
    ASSERT_TRUE(waitForListener(port)) << "the host never listened";

    DesktopPhone phone;
    phone.name = "<b>x</b>&";
    ASSERT_TRUE(phone.pair(port));
    ASSERT_TRUE(phone.connect());

    std::string notified;
    for (int i = 0; i < 200 && notified.find("Allow Velmora Host to control this computer") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        notified = notifyCalls(*buses);
    }
    EXPECT_NE(notified.find("Allow Velmora Host to control this computer"), std::string::npos) << notified;
    EXPECT_NE(notified.find("&lt;b&gt;x&lt;/b&gt;&amp; is connected but can't type or click."), std::string::npos)
        << notified;
    EXPECT_EQ(notified.find("<b>x</b>"), std::string::npos) << "the name reaches the server only escaped";

    phone.end();
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(20s), 0);
}
