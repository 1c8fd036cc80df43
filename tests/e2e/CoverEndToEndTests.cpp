// The desktop host (application mode) covering a private X screen while the
// kit's phone client streams it: the person at the computer sees black, the
// phone sees the window beneath. With no lock service on the session bus
// the lock after the phone ends the session never comes, and the cover
// gives up on it rather than staying up.

#include "tests/e2e/DesktopPhone.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/FakeJournal.hpp"
#include "tests/support/PrivateBuses.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

// The topmost mapped child of the root, with whether it bypasses the
// window manager and covers the whole screen.
struct TopWindow {
    xcb_window_t id = 0;
    bool overrideRedirect = false;
    bool wholeScreen = false;
};

std::optional<TopWindow> topmost(X11TestClient& x) {
    auto* c = x.connection();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr);
    if (!tree) return std::nullopt;
    std::optional<TopWindow> top;
    const auto* ids = xcb_query_tree_children(tree);
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && !top; --i) {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, ids[i]), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            TopWindow w{ids[i], bool(attributes->override_redirect), false};
            if (auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, ids[i]), nullptr)) {
                w.wholeScreen = geometry->x <= 0 && geometry->y <= 0 && geometry->width >= screenWidth &&
                                geometry->height >= screenHeight;
                std::free(geometry);
            }
            top = w;
        }
        std::free(attributes);
    }
    std::free(tree);
    return top;
}

template <typename F>
bool waitUntil(F done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace

TEST(CoverEndToEnd, theScreenIsBlackWhileThePhoneSeesBeneathAndAnUnconfirmedLockUncoversAfterItsTimeOut) {
    VELMORA_START_XVFB(server, {screenWidth, screenHeight, true});
    VELMORA_START_BUSES(buses);
    std::string journalWhyNot;
    auto journal = FakeJournal::start(&journalWhyNot);
    if (!journal) GTEST_SKIP() << "no journal of the test's own: " << journalWhyNot;

    X11TestClient desktop(server->display());
    const auto window = desktop.showWindow(0, 0, screenWidth, screenHeight, 0xc03030, true);

    TempFolder home;
    std::filesystem::create_directories(home.path / "config" / "velmora-host");
    std::ofstream(home.path / "config" / "velmora-host" / "defaults.json") << R"({"coverScreen": true})";
    const auto [program, arguments] = journal->commandLine(
        VELMORA_HOST_BINARY, {"--auto-approve", "--launched-at-login", "--port", "0", "--store",
                              (home.path / "store").string(), "--relay", "127.0.0.1:9"});
    ChildProcess host(program, arguments,
                      privateDesktopEnvironment(home.path, server->display(), buses->sessionAddress()));
    const auto dumpLog = [&] {
        for (const auto& line : journal->messages()) std::cout << "host: " << line << std::endl;
    };

    const auto ready = journal->waitForMessage("LAN listener ready on port ", 20s);
    ASSERT_TRUE(ready) << (dumpLog(), "the host never listened");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(*ready, match, std::regex(R"(port (\d+))")));
    DesktopPhone phone;
    ASSERT_TRUE(phone.pair(static_cast<std::uint16_t>(std::stoi(match[1]))));
    ASSERT_TRUE(phone.connect());

    const auto coverIsUp = [&] {
        const auto top = topmost(desktop);
        return top && top->id != window && top->overrideRedirect && top->wholeScreen &&
               desktop.rootPixel(screenWidth / 2, screenHeight / 2) == 0u;
    };
    ASSERT_TRUE(waitUntil(coverIsUp, 15s)) << (dumpLog(), "no black override-redirect cover on top");
    const auto cover = topmost(desktop)->id;

    EXPECT_TRUE(phone.sawColour(0xc03030, 0)) << "the phone must see beneath the cover";
    const auto before = phone.picturesSoFar();
    desktop.paint(window, 0x30c060);
    EXPECT_TRUE(phone.sawColour(0x30c060, before)) << "the repaint beneath the cover must reach the phone";
    EXPECT_TRUE(coverIsUp());

    // No lock service answers, so the lock asked for when the phone ends
    // the session is never confirmed: the cover waits its time-out, then goes.
    const auto ended = std::chrono::steady_clock::now();
    phone.end(true);
    EXPECT_TRUE(journal->waitForMessage("couldn't lock this computer; uncovering it", 20s)) << (dumpLog(), "");
    const auto coverGone = [&] {
        const auto top = topmost(desktop);
        return top && top->id != cover && desktop.rootPixel(screenWidth / 2, screenHeight / 2) == 0x30c060u;
    };
    EXPECT_TRUE(waitUntil(coverGone, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - ended, 4500ms) << "the cover came down before its time-out";

    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(20s), 0);
    if (HasFailure()) dumpLog();
}
