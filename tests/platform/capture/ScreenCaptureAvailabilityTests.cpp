/*
 * Checks the reason given when the screen cannot be captured, where nullopt means that nothing
 * stands in the way. The Wayland rules are tested on made-up session values and output names, the
 * rest on display names and a running Xvfb. The pointer location is read from such a server too,
 * before and after it is killed.
 */
#include "platform/capture/ScreenCaptureAvailability.hpp"
#include "platform/capture/X11PointerLocation.hpp"

#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(ScreenCaptureAvailability, AWaylandSessionCountsAsNoCapture) {
    const std::string wayland = "this is a Wayland session";
    struct Case {
        SessionEnvironment environment;
        std::vector<std::string> outputs;
        std::optional<std::string> reason;
    };
    // A session type of "x11" or "wayland" outweighs the third value: "x11" with "wayland-0" is
    // still fine. With "tty" or no type, "wayland-0" decides. An output called XWAYLAND0 means
    // Wayland even when the type says "x11".
    const std::vector<Case> cases{
        {{":0", "x11", std::nullopt}, {"DUMMY0"}, std::nullopt},
        {{":0", std::nullopt, std::nullopt}, {}, std::nullopt},
        {{":0", "wayland", std::nullopt}, {}, wayland},
        {{":0", std::nullopt, "wayland-0"}, {}, wayland},
        {{":0", "tty", "wayland-0"}, {}, wayland},
        {{":0", "x11", "wayland-0"}, {}, std::nullopt},
        {{":0", "x11", std::nullopt}, {"XWAYLAND0"}, wayland},
    };
    for (const auto& c : cases) EXPECT_EQ(waylandSessionReason(c.environment, c.outputs), c.reason);
}

TEST(ScreenCaptureAvailability, SaysWhyOrNothing) {
    EXPECT_EQ(screenCaptureUnavailableReason({std::nullopt, std::nullopt, std::nullopt}), "no X display is set");
    // This test starts no server on :1; the session type alone settles the answer.
    EXPECT_EQ(screenCaptureUnavailableReason({":1", "wayland", std::nullopt}), "this is a Wayland session");
    EXPECT_EQ(screenCaptureUnavailableReason({":4093", std::nullopt, std::nullopt}),
              "the X display \":4093\" cannot be opened");

    VELMORA_START_XVFB(server, {640, 480, false});
    EXPECT_EQ(screenCaptureUnavailableReason({server->display(), "x11", std::nullopt}), std::nullopt);
}

TEST(X11PointerLocation, FollowsThePointerAndSurvivesTheServer) {
    VELMORA_START_XVFB(server, {640, 480, false});
    testing::X11TestClient client(server->display());
    X11PointerLocation pointer(server->display());
    client.movePointer(123, 45);
    EXPECT_EQ(pointer.location(), (Point{123, 45}));
    client.movePointer(600, 400);
    EXPECT_EQ(pointer.location(), (Point{600, 400}));
    server->kill();
    EXPECT_EQ(pointer.location(), std::nullopt);
    // Asked again because the first call may be the one that meets the lost connection, while this
    // one starts with it already lost.
    EXPECT_EQ(pointer.location(), std::nullopt);
}

}  // namespace
}  // namespace vel
