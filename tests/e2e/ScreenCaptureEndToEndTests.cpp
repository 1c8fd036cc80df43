// The headless host sharing a real X desktop (a private Xvfb) with the
// kit's own phone client over loopback: the phone decodes the colour of a
// window, then the colour it is repainted with, and gets the pointer's
// picture. Without an Xorg session the host still starts and says why.

#include "tests/e2e/DesktopPhone.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Holds one host process and one phone. A test calls startHost, which also pairs, and then
// connect. The seen pointer shares the phone's record of what arrived, so whoever replaces the
// phone must replace seen as well.
struct HeadlessDesktop : ::testing::Test {
    TempFolder home;
    std::unique_ptr<ChildProcess> host;
    std::uint16_t port = 0;
    std::unique_ptr<DesktopPhone> phone = std::make_unique<DesktopPhone>();
    std::shared_ptr<PhoneSeen> seen = phone->seen;

    // The given variables are merged into the host's private environment and decide which desktop
    // it finds. Pairing is confirmed from both ends, by the phone's result and by the host's own
    // line, before connect may use it.
    void startHost(std::map<std::string, std::string> environment) {
        host = std::make_unique<ChildProcess>(
            VELMORA_HOST_BINARY,
            std::vector<std::string>{"--headless", "--auto-approve", "--port", "0", "--store",
                                     (home.path / "store").string(), "--relay", "127.0.0.1:9"},
            privateHostEnvironment(home.path, std::move(environment)));
        const auto listening = listenerPort(*host);
        ASSERT_TRUE(listening);
        port = *listening;

        ASSERT_TRUE(phone->pair(port));
        ASSERT_TRUE(host->waitForLine("paired with 'Desktop Phone'", 5s));
    }

    void connect() { ASSERT_TRUE(phone->connect()); }

    // The host pointer is null when startHost never ran or when a test has already reset it; then
    // only the phone is ended.
    void TearDown() override {
        phone->end();
        if (!host) return;
        host->signal(SIGTERM);
        EXPECT_EQ(host->wait(10s), 0);
        if (HasFailure()) {
            for (const auto& line : host->linesSeen()) std::cout << "host: " << line << std::endl;
        }
    }
};

}  // namespace

TEST_F(HeadlessDesktop, thePhoneSeesAWindowsColourThenItsRepaintAndThePointersPicture) {
    VELMORA_START_XVFB(server, {1280, 800, false});
    X11TestClient desktop(server->display());
    // The window covers the whole 1280 by 800 screen, so the decoded picture should be this one
    // colour.
    const auto window = desktop.showWindow(0, 0, 1280, 800, 0xc03030, true);
    desktop.setRootCursor(16, 20, 4, 4, std::vector<std::uint32_t>(16 * 20, 0xff2080ffu));
    startHost({{"DISPLAY", server->display()}, {"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", ""}});
    connect();

    ASSERT_TRUE(phone->sawColour(0xc03030, 0));
    // Counting the pictures before the repaint lets the next check look only at those that came
    // later.
    const auto before = phone->picturesSoFar();
    desktop.paint(window, 0x30c060);
    EXPECT_TRUE(phone->sawColour(0x30c060, before));

    ASSERT_TRUE(seen->waitUntil([&] { return !seen->shapes.empty(); }));
    // The phone goes on writing to this record, so it is read under its mutex, which is taken
    // after the wait rather than across it.
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->shapes.front().hotspot, (Point{4, 4}));
    EXPECT_EQ(seen->shapes.front().size, (Size{16, 20}));
    ASSERT_FALSE(seen->hostInfos.empty());
    EXPECT_TRUE(seen->hostInfos.back().screenRecordingGranted);
}

TEST_F(HeadlessDesktop, withoutAnXorgSessionTheHostStartsAndSaysWhy) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string reason;
    };
    // The first case has no display at all. The second does name an X display, but its session
    // type says Wayland, and that must decide the reason given.
    for (const auto& c : {Case{{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "no X display is set"},
                          Case{{{"DISPLAY", ":4093"}, {"XDG_SESSION_TYPE", "wayland"}}, "this is a Wayland session"}}) {
        SCOPED_TRACE(c.reason);
        startHost(c.environment);
        connect();
        const std::string why = c.reason + ". Velmora Host needs an Xorg session.";
        ASSERT_TRUE(host->waitForLine("Can't capture the screen: " + why, 10s));
        // Each comparison adds 0 or 1, so the sum counts the matching lines: the host must say
        // this once, not repeat it.
        std::size_t said = 0;
        for (const auto& line : host->linesSeen()) said += line.find("Screen capture is not available: " + why) != std::string::npos;
        EXPECT_EQ(said, 1u);
        ASSERT_TRUE(seen->waitUntil([&] { return !seen->hostInfos.empty(); }));
        {
            // The inner scope frees the mutex before the phone and its record are replaced below.
            std::lock_guard lock(seen->mutex);
            EXPECT_FALSE(seen->hostInfos.back().screenRecordingGranted);
        }
        // Run by hand so that each case gets its own host and phone. Resetting the host makes the
        // framework's later TearDown skip the shutdown steps.
        TearDown();
        host.reset();
        phone = std::make_unique<DesktopPhone>();
        seen = phone->seen;
    }
}
