/*
 * Runs CoverTestDesk against private X servers, with a second X client to create windows and to
 * read the desktop number independently of the desk under test. The desk's answers about stacking,
 * pointer and desktops are compared with what that client set up or reads back. Changes made by
 * the window manager arrive later, so those checks poll with a limit.
 */
#include "host/diagnostics/cover/CoverTestDesk.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace vel;

namespace {

// Gives nothing while the root window doesn't carry the property, which lets callers tell "not set
// yet" from desktop 0. The atom is created if absent, so a missing window manager shows up as an
// empty property.
std::optional<std::uint32_t> currentDesktop(vel::testing::X11TestClient& x) {
    auto* c = x.connection();
    const char* name = "_NET_CURRENT_DESKTOP";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!atom) return std::nullopt;
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, x.root(), atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::free(atom);
    std::optional<std::uint32_t> value;
    // The length is in bytes, and one CARDINAL of 32 bits takes 4; an unset property has length 0.
    if (reply && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

}  // namespace

TEST(CoverTestDesk, seesTheTopWindowMovesThePointerAsThePhoneAndSwitchesDesktops) {
    VELMORA_START_XVFB(server, {1280, 800, true});
    vel::testing::X11TestClient client(server->display());
    const auto below = client.showWindow(0, 0, 300, 200, 0x808080, true);
    const auto above = client.showWindow(100, 100, 300, 200, 0xffffff, true);
    CoverTestDesk desk(server->display());
    EXPECT_TRUE(desk.mappedTopLevels().contains(below));
    EXPECT_TRUE(desk.topmostIsOneOf({above}));
    EXPECT_FALSE(desk.topmostIsOneOf({below}));
    client.destroy(above);
    EXPECT_FALSE(desk.mappedTopLevels().contains(above));

    desk.movePointerAsPhone({640, 400});
    EXPECT_EQ(desk.pointer(), (Point{640, 400}));
    desk.warpPointer({10, 20});
    EXPECT_EQ(desk.pointer(), (Point{10, 20}));

    // openbox manages several desktops: one step on, then back, once it
    // has shown that it is running by managing a window.
    client.waitViewable(client.showWindow(0, 0, 100, 100, 0x202020));
    std::optional<std::uint32_t> start;
    // Waits at most 100 times 50 ms, about 5 s, for the window manager to publish its desktop.
    for (int i = 0; i < 100 && !start; ++i) {
        start = currentDesktop(client);
        if (!start) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(start);
    ASSERT_TRUE(desk.switchDesktop(1));
    // The switch is a request to the window manager, so the new number may come after the call
    // returns; the loop ends early once it does.
    for (int i = 0; i < 100 && currentDesktop(client) == start; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(currentDesktop(client), start);
    ASSERT_TRUE(desk.switchDesktop(-1));
    for (int i = 0; i < 100 && currentDesktop(client) != start; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(currentDesktop(client), start);
}

TEST(CoverTestDesk, withoutAWindowManagerNoDesktopSwitchIsSent) {
    VELMORA_START_XVFB(server, {640, 480, false});
    CoverTestDesk desk(server->display());
    EXPECT_FALSE(desk.switchDesktop(1));
}

TEST(CoverTestDesk, aPersonsMoveGoesThroughTheMouseAndLandsWhereAsked) {
    VELMORA_START_XVFB(server, {1280, 800, false});
    CoverTestDesk desk(server->display());
    desk.warpPointer({100, 100});
    // The last point is the bottom right pixel of a 1280 by 800 screen, which starts counting at
    // 0.
    for (const Point to : {Point{700, 480}, Point{20, 30}, Point{1279, 799}}) {
        ASSERT_TRUE(desk.movePointerAsPerson(to));
        EXPECT_EQ(desk.pointer(), to);
    }
}
