/*
 * Posts desktop notifications to a mock server on a private bus and reads back the calls the
 * server recorded. This shows what was really sent: the replaced id, the escaped body and the
 * default action. A click goes the other way, as a signal from the mock that must reach the
 * handler with the caller's own identifier. The last test covers a missing server and one that
 * takes plain text only.
 */
#include "platform/dbus/DbusBus.hpp"
#include "platform/notify/DesktopNotifications.hpp"
#include "kit/base/SerialQueue.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/PrivateBuses.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace vel;
using namespace vel::testing;

namespace {

constexpr const char* server = "org.freedesktop.Notifications";

std::string calls(PrivateBuses& buses, const std::string& method) {
    return buses
        .send(false, {std::string("--dest=") + server, "/org/freedesktop/Notifications",
                      "org.freedesktop.DBus.Mock.GetMethodCalls", "string:" + method})
        .value_or("");
}

// Turns the callback into a plain result by waiting for it. The promise is local, so it stays
// valid only because this function does not return before the callback has run.
bool shown(DesktopNotifications& notifications, DesktopNotification notification) {
    std::promise<bool> done;
    notifications.post(std::move(notification), [&done](bool shown) { done.set_value(shown); });
    return done.get_future().get();
}

}  // namespace

TEST(DesktopNotifications, EscapesMarkup) {
    // The ampersand must not be escaped after the brackets, or "&lt;" would turn into "&amp;lt;".
    EXPECT_EQ(DesktopNotifications::markupEscaped("<b>x</b> & co"), "&lt;b&gt;x&lt;/b&gt; &amp; co");
    EXPECT_EQ(DesktopNotifications::markupEscaped("Ann's iPhone \"2\""), "Ann's iPhone \"2\"");
}

TEST(DesktopNotifications, PostsReplacesClosesAndRoutesClicks) {
    VELMORA_START_BUSES(buses);
    ASSERT_TRUE(buses->startMock(false, server, {"--template", "notification_daemon"}));
    auto replies = std::make_shared<SerialQueue>("test.replies");
    // Declared before the notifications object, so it is destroyed after the handler that refers
    // to it.
    std::promise<std::string> clicked;
    DesktopNotifications notifications(DbusBus::open(DbusBus::Kind::session), replies,
                                       [&clicked](const std::string& identifier) { clicked.set_value(identifier); });

    ASSERT_TRUE(shown(notifications, {"away", "Title", "<b>x</b>& is here"}));
    ASSERT_TRUE(shown(notifications, {"away", "Title 2", "again"}));
    ASSERT_TRUE(shown(notifications, {"accessibility", "Other", "body"}));
    const auto notified = calls(*buses, "Notify");
    EXPECT_NE(notified.find("&lt;b&gt;x&lt;/b&gt;&amp; is here"), std::string::npos) << notified;
    // The second post reuses "away", so it carries the id 1 the server gave the first.
    // "accessibility" is a new identifier and gets a notification of its own.
    EXPECT_NE(notified.find("uint32 1"), std::string::npos) << "the second post replaces the first: " << notified;
    EXPECT_NE(notified.find("\"default\""), std::string::npos) << notified;

    // The server numbers from 1: "away" is 1, "accessibility" 2.
    ChildProcess emit("/usr/bin/busctl",
                      {"--address=" + buses->sessionAddress(), "call", server, "/org/freedesktop/Notifications",
                       "org.freedesktop.DBus.Mock", "EmitSignal", "sssav", server, "ActionInvoked", "us", "2", "u",
                       "2", "s", "default"});
    ASSERT_EQ(emit.wait(std::chrono::seconds(10)), 0);
    auto click = clicked.get_future();
    // A successful exit above only means the signal was sent; the click still has to come over the
    // bus. Checking the wait first keeps get from blocking forever when no click arrives.
    ASSERT_EQ(click.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(click.get(), "accessibility");

    notifications.remove("away");
    // An identifier that was never posted has no server id to close, and removing it must do no
    // harm.
    notifications.remove("never-posted");
    // The removal may reach the mock after remove has returned, so this polls for up to 200 times
    // 25 ms, about 5 seconds. The text "int32 1" is also found inside "uint32 1", so either
    // integer type matches.
    for (int i = 0; i < 200 && calls(*buses, "CloseNotification").find("int32 1") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const auto closed = calls(*buses, "CloseNotification");
    EXPECT_NE(closed.find("int32 1"), std::string::npos) << "the mock records the id by its own signature: " << closed;
}

TEST(DesktopNotifications, PlainBodiesStayPlainAndNoServerShowsNothing) {
    VELMORA_START_BUSES(buses);
    {
        // The inner scope ends this object before the mock server starts.
        DesktopNotifications none(DbusBus::open(DbusBus::Kind::session), std::make_shared<SerialQueue>("test.r"), {});
        EXPECT_FALSE(shown(none, {"update", "T", "B"})) << "no server: not shown";
    }
    ASSERT_TRUE(buses->startMock(false, server,
                                 {"--template", "notification_daemon", "--parameters", R"({"capabilities": "body"})"}));
    DesktopNotifications plain(DbusBus::open(DbusBus::Kind::session), std::make_shared<SerialQueue>("test.r"), {});
    ASSERT_TRUE(shown(plain, {"away", "T", "<b>x</b>&"}));
    const auto notified = calls(*buses, "Notify");
    // The mock offers only "body" and no markup support, so the text must arrive unescaped. The
    // quotes in the search pin the whole body, not just a part of it.
    EXPECT_NE(notified.find("\"<b>x</b>&\""), std::string::npos) << notified;
}
