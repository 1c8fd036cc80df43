// The real headless host on a private X display with two layouts: the kit's
// phone client hears the layout in use, switches to the other one and
// hears that.

#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/Inbox.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Indexes the caps by key code. Should a code appear twice, emplace keeps the first; a code that
// is absent makes the callers' at() throw, which fails the test.
std::map<std::uint16_t, MacKeyboardInfo::Cap> capsByCode(const MacKeyboardInfo& info) {
    std::map<std::uint16_t, MacKeyboardInfo::Cap> caps;
    for (const auto& cap : info.caps) caps.emplace(cap.code, cap);
    return caps;
}

}  // namespace

TEST(KeyboardLayoutEndToEnd, thePhoneHearsTheLayoutAndSwitchesToTheOtherOne) {
    auto display = XvfbDisplay::start();
    if (!display) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "no Xvfb";
    }
    {
        // Has to finish before the host starts, so that the host finds both layouts on the
        // display. "us" is listed first and is the one expected in use at the start.
        ChildProcess setxkbmap("/usr/bin/setxkbmap", {"-display", display->name(), "-layout", "us,de"});
        ASSERT_EQ(setxkbmap.wait(20s), 0);
    }

    TempFolder home;
    auto host = startDesktopHost(display->name(), home.path);
    const auto port = listenerPort(host);
    ASSERT_TRUE(port);
    const auto endpoint = NetworkEndpoint::hostPort("127.0.0.1", *port);

    auto queue = std::make_shared<SerialQueue>("velmora.client");
    auto phone = VelClient::make({VelCrypto::newID(), "Test Phone"}, {queue, Connector::tcp(*queue)});
    Inbox events;
    std::mutex mutex;
    std::optional<PairedHost> paired;
    std::map<std::string, MacKeyboardInfo> layouts;
    phone->onState = [&](const ClientState& s) { events.push("state " + describe(s)); };
    phone->onPaired = [&](const PairedHost& h) {
        std::lock_guard lock(mutex);
        paired = h;
    };
    phone->onKeyboardLayout = [&](const MacKeyboardInfo& info) {
        {
            // The layout is stored before its event is pushed. The test thread wakes on that event
            // and looks the layout up at once, and would find nothing if the order were reversed.
            std::lock_guard lock(mutex);
            layouts[info.id] = info;
        }
        events.push("layout " + info.id);
    };
    // Returns a copy made under the lock. Call it only after the matching "layout" event has been
    // seen, because at() throws for an identifier not yet reported.
    const auto layout = [&](const std::string& id) {
        std::lock_guard lock(mutex);
        return layouts.at(id);
    };

    phone->pair(endpoint);
    ASSERT_TRUE(events.waitForPrefix("state closed(paired)"));
    ClientInfo wishes;
    wishes.deviceName = "Test Phone";
    wishes.viewportWidth = 1170;
    wishes.viewportHeight = 2532;
    wishes.appVersion = "e2e";
    {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(paired);
        phone->connect(*paired, ClientRoute::direct(endpoint), wishes);
    }

    // The phone has asked for nothing yet: the host reports the layout in use by itself once the
    // session is open.
    ASSERT_TRUE(events.waitFor("layout xkb:us"));
    const auto us = layout("xkb:us");
    EXPECT_EQ(us.sources, (std::vector<MacKeyboardInfo::Source>{{"xkb:us", "English (US)"}, {"xkb:de", "German"}}));
    EXPECT_EQ(us.shape, KeyboardShape::ansi);
    // Codes name positions on a Mac keyboard, whatever is printed there: 0 is the A key and 6 the
    // Z key of an ANSI board.
    EXPECT_EQ(capsByCode(us).at(0), (MacKeyboardInfo::Cap{0, "a", "A"}));
    EXPECT_EQ(capsByCode(us).at(6), (MacKeyboardInfo::Cap{6, "z", "Z"}));

    // The identifier is one of the sources the host has just listed.
    phone->selectInputSource("xkb:de");
    ASSERT_TRUE(events.waitFor("layout xkb:de"));
    const auto german = capsByCode(layout("xkb:de"));
    // German swaps Y and Z, so position 6, "z" under the US layout, now reads "y", and position 16
    // reads "z". Position 12 is the Q key, where German has "@" on its third level, reported here
    // as the option character.
    EXPECT_EQ(german.at(6).base, "y");
    EXPECT_EQ(german.at(6).shift, "Y");
    EXPECT_EQ(german.at(16).base, "z");
    EXPECT_EQ(german.at(16).shift, "Z");
    EXPECT_EQ(german.at(12).option, "@");
    EXPECT_EQ(german.at(50).base, "^");

    // The phone goes first, on its own queue, so the host is stopped with this client already let
    // go.
    queue->sync([&] { phone.reset(); });
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(10s), 0);
    if (::testing::Test::HasFailure()) {
        for (const auto& line : host.linesSeen()) std::cout << "host: " << line << std::endl;
        for (const auto& event : events.snapshot()) std::cout << "phone: " << event << std::endl;
    }
}
