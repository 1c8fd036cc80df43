// The real headless host under an X session that does not stay as it was:
// resolutions and monitors change during a session, the X server dies and
// a new one starts on the same display, or comes only after the host. The
// kit's own phone client decodes what the host streams.

#include "kit/keyboard/MacKeyCode.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"
#include "tests/e2e/DesktopPhone.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/WaitUntil.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XProbeWindow.hpp"
#include "tests/support/XorgDummyServer.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t grey = 0x808080;
constexpr std::uint32_t red = 0xd02020;
constexpr std::uint32_t blue = 0x2040c0;
constexpr std::uint32_t green = 0x20c040;

std::uint32_t pixel(const PixelBuffer& picture, int x, int y) {
    const auto* p = picture.data(0) + std::ptrdiff_t(y) * picture.bytesPerRow(0) + x * 4;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Whether the phone decodes a picture of `width` × `height` with `rgb` at (x, y) in picture pixels.
bool decodes(DesktopPhone& phone, int width, int height, int x, int y, std::uint32_t rgb,
             std::chrono::milliseconds patience = 20s) {
    return phone.seen->waitUntil(
        [&] {
            const auto& p = phone.seen->latest;
            return p && p->width() == width && p->height() == height && nearColour(pixel(*p, x, y), rgb);
        },
        patience);
}

// The CPU time a process has used so far, user and system, in seconds.
double cpuSeconds(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stod(field);
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

std::optional<std::pair<int, int>> pointer(X11TestClient& client) {
    auto* c = client.connection();
    auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, client.root()), nullptr);
    if (!reply) return std::nullopt;
    std::pair<int, int> at{reply->root_x, reply->root_y};
    std::free(reply);
    return at;
}

std::size_t linesWith(const ChildProcess& host, const std::string& text) {
    const auto& lines = host.linesSeen();
    return std::size_t(std::count_if(lines.begin(), lines.end(),
                                     [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// A headless host capturing its display, and a phone paired with it.
struct DisplaySessionEndToEnd : ::testing::Test {
    TempFolder home;
    std::unique_ptr<ChildProcess> host;
    std::uint16_t port = 0;
    DesktopPhone phone;

    // Starts the host on `display`; pairs the phone when asked.
    void startHost(const std::string& display, bool pair = true) {
        host = makeDesktopHost(display, home.path, {});
        const auto listening = listenerPort(*host);
        ASSERT_TRUE(listening);
        port = *listening;
        if (pair) {
            ASSERT_TRUE(phone.pair(port));
        }
    }
    void TearDown() override {
        phone.end();
        if (HasFailure() && host) {
            for (const auto& line : host->linesSeen()) std::cout << "host: " << line << std::endl;
        }
    }
};

}  // namespace

// 2560 × 1600 to 1280 × 800 and back during a session: each time the phone
// decodes pictures of the new size showing a window repainted after the
// change at its place, hears of the new display in hostInfo, and a direct
// tap lands on the right pixel.
TEST_F(DisplaySessionEndToEnd, aResolutionChangeDuringASessionIsFollowed) {
    VELMORA_START_XVFB(server, XvfbServer::Options{2560, 1600});
    X11TestClient desktop(server->display());
    desktop.showWindow(0, 0, 2560, 1600, grey, true);
    const auto window = desktop.showWindow(200, 100, 400, 300, red, true);
    ASSERT_NO_FATAL_FAILURE(startHost(server->display()));
    ClientInfo info;
    info.viewportWidth = 2560;
    info.viewportHeight = 1600;
    info.quality = StreamQuality::high;
    info.localPointer = true;
    ASSERT_TRUE(phone.connect(info));
    ASSERT_TRUE(decodes(phone, 2560, 1600, 400, 250, red));

    for (const auto& [width, height, colour] : {std::tuple{1280, 800, blue}, {2560, 1600, green}}) {
        ASSERT_TRUE(server->showMode(width, height));
        const auto changed = std::chrono::steady_clock::now();
        desktop.paint(window, colour);
        EXPECT_TRUE(decodes(phone, width, height, 400, 250, colour)) << width << "x" << height;
        const auto took = std::chrono::steady_clock::now() - changed;
        std::cout << "the phone decoded the " << width << "x" << height << " picture "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                  << " ms after the change" << std::endl;
        EXPECT_TRUE(phone.seen->waitUntil([&, width = width] {
            const auto& infos = phone.seen->hostInfos;
            return !infos.empty() && infos.back().displays && !infos.back().displays->empty() &&
                   infos.back().displays->front().width == width;
        }));

        phone.client->send(InputEvent::MoveTo{0.25f, 0.25f});
        // The pointer is the X server's: nothing the phone hears says it moved.
        EXPECT_TRUE(waitUntil([&, width = width, height = height] {
            return pointer(desktop) == std::pair{width / 4, height / 4};
        }, 10s));
    }
}

// A second monitor turned off and on again during an all-displays session:
// the composed picture and the display list follow.
TEST_F(DisplaySessionEndToEnd, aMonitorPluggedOutAndInChangesTheComposedPictureAndTheList) {
    VELMORA_START_XORG_DUMMY(server, {{1280, 800}, {1280, 800}});
    X11TestClient desktop(server->display());
    desktop.showWindow(0, 0, 1280, 800, red, true);
    desktop.showWindow(1280, 0, 1280, 800, blue, true);
    ASSERT_NO_FATAL_FAILURE(startHost(server->display()));
    ClientInfo info;
    info.viewportWidth = 2532;
    info.viewportHeight = 1170;
    info.localPointer = true;
    info.displayID = DisplayDescriptor::allDisplays;
    ASSERT_TRUE(phone.connect(info));

    const auto composed = [&] {
        return phone.seen->waitUntil([&] {
            const auto& p = phone.seen->latest;
            const auto& infos = phone.seen->hostInfos;
            return p && p->width() > 2 * p->height() && nearColour(pixel(*p, p->width() / 4, p->height() / 2), red) &&
                   nearColour(pixel(*p, p->width() * 3 / 4, p->height() / 2), blue) && !infos.empty() &&
                   infos.back().displays && infos.back().displays->size() == 3;
        });
    };
    ASSERT_TRUE(composed());

    ASSERT_TRUE(server->xrandr({"--output", "DUMMY1", "--off"}));
    EXPECT_TRUE(phone.seen->waitUntil([&] {
        const auto& p = phone.seen->latest;
        const auto& infos = phone.seen->hostInfos;
        return p && p->width() < 2 * p->height() && nearColour(pixel(*p, p->width() / 2, p->height() / 2), red) &&
               !infos.empty() && infos.back().displays && infos.back().displays->size() == 1;
    }));

    ASSERT_TRUE(server->xrandr({"--output", "DUMMY1", "--mode", "1280x800", "--right-of", "DUMMY0"}));
    EXPECT_TRUE(composed());
}

// The X server dies under a running host: the host lives, says so once and
// stays idle; a new server on the same display serves the next session
// fully (input, keyboard layout, the permissions it reports).
TEST_F(DisplaySessionEndToEnd, aHostOutlivesItsXServerIdleAndServesTheNextOne) {
    // A number of its own: the lowest free ones go to other tests' servers
    // while this one is down.
    VELMORA_START_XVFB(server, XvfbServer::Options{.width = 1280, .height = 800,
                                                   .display = XvfbServer::unusedDisplay()});
    ASSERT_NO_FATAL_FAILURE(startHost(server->display()));

    server->kill();
    ASSERT_TRUE(host->waitForLine("Lost the X display", 20s));
    const double before = cpuSeconds(host->pid());
    const auto windowStart = std::chrono::steady_clock::now();
    // The window of the measure is its point, not a wait for something.
    std::this_thread::sleep_for(10s);
    const double used = cpuSeconds(host->pid()) - before;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - windowStart).count();
    std::cout << "idle without its X server the host used " << 100 * used / seconds << " % of a core over "
              << seconds << " s" << std::endl;
    EXPECT_LT(used / seconds, 0.05) << "a spinning host uses a whole core";
    ASSERT_FALSE(host->wait(0ms).has_value()) << "the host ended";

    std::string whyNot;
    ASSERT_TRUE(server->restart(&whyNot)) << whyNot;
    auto probe = XProbeWindow::open(server->display());
    ASSERT_TRUE(probe);
    ClientInfo info;
    info.viewportWidth = 1280;
    info.viewportHeight = 800;
    ASSERT_TRUE(phone.connect(info));
    EXPECT_TRUE(phone.seen->waitUntil([&] {
        const auto& infos = phone.seen->hostInfos;
        return !infos.empty() && infos.back().accessibilityGranted && infos.back().screenRecordingGranted;
    }));
    EXPECT_TRUE(phone.seen->waitUntil([&] { return phone.seen->keyboardLayouts > 0; }));
    phone.client->send(InputEvent::Text{"back"});
    phone.client->send(InputEvent::MoveTo{0.5f, 0.5f});
    phone.client->send(InputEvent::Button{MouseButton::left, true});
    phone.client->send(InputEvent::Button{MouseButton::left, false});
    EXPECT_TRUE(probe->waitForTyped("back")) << probe->typed();
    EXPECT_TRUE(probe->waitFor([](const std::vector<ProbeEvent>& events) {
        return std::any_of(events.begin(), events.end(), [](const ProbeEvent& e) {
            return e.kind == ProbeEvent::Kind::buttonPress && e.x == 640 && e.y == 400;
        });
    }));
    phone.end();
    host->signal(SIGTERM);
    EXPECT_EQ(host->wait(10s), 0);
    EXPECT_EQ(linesWith(*host, "Lost the X display"), 1u);
}

// A host started before its X display exists reaches it as it appears,
// without waiting for its next try, and captures it.
TEST_F(DisplaySessionEndToEnd, aHostStartedBeforeItsDisplayCapturesOnceItAppears) {
    const auto display = XvfbServer::unusedDisplay();
    ASSERT_NO_FATAL_FAILURE(startHost(display, false));
    const auto hostReady = std::chrono::steady_clock::now();
    EXPECT_EQ(linesWith(*host, "cannot be reached"), 1u);

    // The display comes just after the host's second try (5 s after its
    // first), so its third is about 9 s off: the gap is the point here, not
    // a wait for something.
    std::this_thread::sleep_until(hostReady + 6s);
    VELMORA_START_XVFB(server, XvfbServer::Options{.width = 1280, .height = 800, .display = display});
    const auto came = std::chrono::steady_clock::now();
    ASSERT_TRUE(host->waitForLine("can be reached again", 30s));
    const auto took = std::chrono::steady_clock::now() - came;
    std::cout << "the host reached its display " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after it came" << std::endl;
    EXPECT_LT(took, 5s) << "the host waited for its next try";

    X11TestClient desktop(server->display());
    desktop.showWindow(0, 0, 1280, 800, red, true);
    ASSERT_TRUE(phone.pair(port));
    ASSERT_TRUE(phone.connect());
    EXPECT_TRUE(phone.sawColour(red, 0));
}
