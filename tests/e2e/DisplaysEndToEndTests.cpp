// The real host on Xorg's dummy displays, with the kit's own phone client:
// every display in one picture, and Larger Text undone even after the host
// was killed.

#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/media/H264Depacketizer.hpp"
#include "kit/media/decoding/H264Decoder.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "platform/display/FakeDisplaySession.hpp"
#include "platform/display/X11DisplayModes.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XorgDummyServer.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t red = 0xd02020;
constexpr std::uint32_t blue = 0x2040c0;

// One pixel as RGB (NV12 in BT.601 video range, or BGRA).
std::uint32_t rgbAt(const PixelBuffer& picture, int x, int y) {
    const auto clamp = [](double v) { return std::uint32_t(std::lround(std::clamp(v, 0.0, 255.0))); };
    if (picture.format() == PixelFormat::bgra) {
        const auto* p = picture.data(0) + std::ptrdiff_t(y) * picture.bytesPerRow(0) + x * 4;
        return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
    const double luma = picture.data(0)[std::ptrdiff_t(y) * picture.bytesPerRow(0) + x];
    const auto* chroma = picture.data(1) + std::ptrdiff_t(y / 2) * picture.bytesPerRow(1) + (x / 2) * 2;
    const double cb = chroma[0] - 128.0, cr = chroma[1] - 128.0, l = 1.164 * (luma - 16);
    return clamp(l + 1.596 * cr) << 16 | clamp(l - 0.392 * cb - 0.813 * cr) << 8 | clamp(l + 2.017 * cb);
}

bool near(std::uint32_t seen, std::uint32_t rgb) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int(seen >> shift & 0xff) - int(rgb >> shift & 0xff)) > 12) return false;
    }
    return true;
}

// What the phone received; written on its queue, read by the test.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<PairedHost> paired;
    std::optional<HostInfo> hostInfo;
    std::shared_ptr<const PixelBuffer> picture;
    bool connected = false;

    template <typename F>
    void change(F f) {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }
    // The phone's thread replaces the picture while the test looks at it.
    std::shared_ptr<const PixelBuffer> lastPicture() {
        std::lock_guard lock(mutex);
        return picture;
    }
    template <typename F>
    bool waitUntil(F done, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return done(); });
    }
};

struct DisplaysEndToEnd : ::testing::Test {
    TempFolder home;
    std::unique_ptr<ChildProcess> host;
    std::uint16_t port = 0;
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.client");
    std::shared_ptr<VelClient> phone;
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    std::string display;

    std::filesystem::path record() const { return home.path / "run" / "velmora-host" / "display-restore.json"; }

    void startHost() {
        host = std::make_unique<ChildProcess>(
            VELMORA_HOST_BINARY,
            std::vector<std::string>{"--headless", "--auto-approve", "--port", "0", "--store",
                                     (home.path / "store").string(), "--relay", "127.0.0.1:9"},
            privateHostEnvironment(home.path, {{"DISPLAY", display}, {"XDG_RUNTIME_DIR", (home.path / "run").string()}}));
        const auto listening = listenerPort(*host);
        ASSERT_TRUE(listening);
        port = *listening;
    }

    void makePhone() {
        phone = VelClient::make({VelCrypto::newID(), "Displays Phone"}, {queue, Connector::tcp(*queue)});
        std::weak_ptr<Seen> weak = seen;
        auto depacketizer = std::make_shared<H264Depacketizer>();
        auto decoder = std::make_shared<H264Decoder>();
        phone->onState = [weak](const ClientState& state) {
            if (auto s = weak.lock()) s->change([&] { s->connected = state.kind() == ClientState::Case::connected; });
        };
        phone->onPaired = [weak](const PairedHost& paired) {
            if (auto s = weak.lock()) s->change([&] { s->paired = paired; });
        };
        phone->onHostInfo = [weak](const HostInfo& info) {
            if (auto s = weak.lock()) s->change([&] { s->hostInfo = info; });
        };
        phone->onVideoFrame = [weak, depacketizer, decoder](const VideoFrame& frame) {
            auto s = weak.lock();
            if (!s) return;
            try {
                decoder->onImage = [&s](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
                    s->change([&] { s->picture = std::move(image); });
                };
                if (auto sample = depacketizer->sampleBuffer(frame, true)) decoder->decode(*sample);
            } catch (const Error&) {
            }
        };
        phone->pair(NetworkEndpoint::hostPort("127.0.0.1", port));
        ASSERT_TRUE(seen->waitUntil([&] { return seen->paired.has_value(); }));
        ASSERT_TRUE(host->waitForLine("paired with 'Displays Phone'", 5s));
    }

    void connect(ClientInfo info) {
        info.deviceName = "Displays Phone";
        info.appVersion = "e2e";
        std::optional<PairedHost> paired;
        {
            std::lock_guard lock(seen->mutex);
            paired = seen->paired;
            seen->hostInfo.reset();
        }
        phone->connect(*paired, ClientRoute::direct(NetworkEndpoint::hostPort("127.0.0.1", port)), info);
        ASSERT_TRUE(seen->waitUntil([&] { return seen->connected && seen->hostInfo.has_value(); }));
    }

    // An iPhone held upright, asking for its shape or not.
    static ClientInfo upright(bool phoneShape) {
        ClientInfo info;
        info.viewportWidth = 1170;
        info.viewportHeight = 2532;
        info.phoneShape = phoneShape;
        return info;
    }
    // A host on `server`, its phone paired and streaming upright with the
    // phone's shape, which the host has made and told the phone of.
    void streamPhoneShaped(const std::string& server) {
        display = server;
        ASSERT_NO_FATAL_FAILURE(startHost());
        ASSERT_NO_FATAL_FAILURE(makePhone());
        ASSERT_NO_FATAL_FAILURE(connect(upright(true)));
        ASSERT_TRUE(host->waitForLine("the computer's screen shaped like the iPhone: 790x1710", 10s));
        ASSERT_TRUE(seen->waitUntil([&] { return seen->hostInfo && seen->hostInfo->phoneShape == true; }));
    }

    // Read with a connection of its own, as the server is now.
    Size mainSize() {
        X11DisplayModes modes(std::make_shared<FakeDisplaySession>(), display);
        const auto active = modes.activeDisplays();
        if (active.empty()) return {};
        return {active[0].bounds.width, active[0].bounds.height};
    }

    void TearDown() override {
        if (phone) {
            phone->disconnect(true);
            queue->sync([this] { phone.reset(); });
        }
        if (host && host->pid() > 0 && !host->terminatedBySignal) {
            host->signal(SIGTERM);
            host->wait(10s);
        }
        if (HasFailure() && host) {
            for (const auto& line : host->linesSeen()) std::cout << "host: " << line << std::endl;
        }
    }
};

}  // namespace

TEST_F(DisplaysEndToEnd, everyDisplayArrivesInOnePictureInItsPlace) {
    VELMORA_START_XORG_DUMMY(server, {{1280, 800}, {1280, 800}});
    display = server->display();
    X11TestClient desktop(display);
    desktop.showWindow(0, 0, 1280, 800, red, true);
    desktop.showWindow(1280, 0, 1280, 800, blue, true);
    ASSERT_NO_FATAL_FAILURE(startHost());
    ASSERT_NO_FATAL_FAILURE(makePhone());

    ClientInfo info;
    info.viewportWidth = 2532;
    info.viewportHeight = 1170;
    info.displayID = DisplayDescriptor::allDisplays;
    ASSERT_NO_FATAL_FAILURE(connect(info));
    const auto hostInfo = [&] {
        std::lock_guard lock(seen->mutex);
        return *seen->hostInfo;
    }();
    ASSERT_TRUE(hostInfo.displays);
    const auto& displays = *hostInfo.displays;
    ASSERT_EQ(displays.size(), 3u);
    EXPECT_TRUE(displays[0].isMain);
    EXPECT_EQ(displays[0].name, "External Display");
    EXPECT_EQ(displays[1].name, "External Display 2");
    EXPECT_EQ(displays[2].id, DisplayDescriptor::allDisplays);
    EXPECT_EQ(displays[2].name, "All Displays");
    EXPECT_EQ(displays[2].width, 2560);
    EXPECT_EQ(displays[2].height, 800);
    EXPECT_EQ(hostInfo.phoneShape, std::nullopt);  // two displays

    // The decoded picture: red on the left half, blue on the right.
    ASSERT_TRUE(seen->waitUntil([&] {
        const auto& p = seen->picture;
        return p && p->width() > 2 * p->height() && near(rgbAt(*p, p->width() / 4, p->height() / 2), red) &&
               near(rgbAt(*p, p->width() * 3 / 4, p->height() / 2), blue);
    }));
}

TEST_F(DisplaysEndToEnd, largerTextIsUndoneAfterTheSessionAndAfterAKilledHost) {
    VELMORA_START_XORG_DUMMY(server, {{2048, 1152}});
    display = server->display();
    ASSERT_NO_FATAL_FAILURE(startHost());
    ASSERT_NO_FATAL_FAILURE(makePhone());
    ClientInfo info;
    info.viewportWidth = 2532;
    info.viewportHeight = 1170;
    info.largerText = true;
    ASSERT_NO_FATAL_FAILURE(connect(info));
    ASSERT_TRUE(host->waitForLine("now 1600x900", 10s));
    EXPECT_EQ(mainSize(), (Size{1600, 900}));
    // The first hostInfo may predate the switch; the restarted capture sends another.
    EXPECT_TRUE(seen->waitUntil([&] { return seen->hostInfo && seen->hostInfo->largerText == true; }));

    // The phone ends the session: the display's own size at once.
    phone->disconnect(true);
    ASSERT_TRUE(host->waitForLine("Larger Text: display back to its own size", 10s));
    EXPECT_EQ(mainSize(), (Size{2048, 1152}));
    EXPECT_FALSE(std::filesystem::exists(record()));

    // Larger Text again, and the host dies mid-session.
    ASSERT_NO_FATAL_FAILURE(connect(info));
    ASSERT_TRUE(host->waitForLine("now 1600x900", 10s));
    EXPECT_TRUE(std::filesystem::exists(record()));
    host->signal(SIGKILL);
    host->wait(10s);
    EXPECT_EQ(mainSize(), (Size{1600, 900}));

    // Its next start puts the mode back before it listens.
    ASSERT_NO_FATAL_FAILURE(startHost());
    EXPECT_EQ(mainSize(), (Size{2048, 1152}));
    EXPECT_FALSE(std::filesystem::exists(record()));
}

TEST_F(DisplaysEndToEnd, thePhoneShapeGivesAPortraitPictureAndLeavesNothingBehind) {
    VELMORA_START_XORG_DUMMY(server, {{1280, 800}});
    ASSERT_NO_FATAL_FAILURE(streamPhoneShaped(server->display()));
    EXPECT_EQ(mainSize(), (Size{790, 1710}));
    // Capture restarted on the reshaped display: a portrait picture.
    EXPECT_TRUE(seen->waitUntil([&] { return seen->picture && seen->picture->height() > seen->picture->width(); }));

    phone->disconnect(true);
    ASSERT_TRUE(host->waitForLine("the computer's screen back to its own shape", 10s));
    EXPECT_EQ(mainSize(), (Size{1280, 800}));
    X11DisplayModes modes(std::make_shared<FakeDisplaySession>(), display);
    const auto output = modes.outputNamed("DUMMY0");
    ASSERT_TRUE(output);
    EXPECT_TRUE(std::none_of(output->modes.begin(), output->modes.end(),
                             [](const OutputMode& m) { return m.name.find("velmora") != std::string::npos; }));
    EXPECT_FALSE(std::filesystem::exists(record()));
}

// A logout and login with the host running: the display server ends and a
// new one takes its place at the same mode. The next session, which asks
// for no phone shape, finds the monitor as it was and hears no phone shape.
TEST_F(DisplaysEndToEnd, aSessionAfterTheServerCameBackLeavesTheMonitorAsItWas) {
    VELMORA_START_XORG_DUMMY(server, {{1920, 1080}}, XvfbServer::unusedDisplay());
    display = server->display();
    ASSERT_NO_FATAL_FAILURE(startHost());
    ASSERT_NO_FATAL_FAILURE(makePhone());
    const auto info = upright(false);
    ASSERT_NO_FATAL_FAILURE(connect(info));
    ASSERT_TRUE(seen->waitUntil([&] { return seen->picture != nullptr; }));
    phone->disconnect(true);
    ASSERT_TRUE(host->waitForLine("session with Displays Phone ended", 10s));

    std::string whyNot;
    ASSERT_TRUE(server->restart(&whyNot)) << whyNot;
    ASSERT_TRUE(host->waitForLine("Lost the X display", 10s));
    seen->change([&] { seen->picture.reset(); });
    ASSERT_NO_FATAL_FAILURE(connect(info));
    // The picture comes once the session has shaped (or left) the display.
    ASSERT_TRUE(seen->waitUntil([&] { return seen->picture != nullptr; }));
    EXPECT_EQ(mainSize(), (Size{1920, 1080}));
    EXPECT_TRUE(seen->waitUntil([&] { return seen->hostInfo && seen->hostInfo->phoneShape != true; }));
    const auto picture = seen->lastPicture();
    EXPECT_LT(picture->height(), picture->width());
    // A shape would have been logged before the picture was sent: the line
    // would be waiting already.
    EXPECT_FALSE(host->waitForLine("like the iPhone", 2s));
}

// The display server ends and a new one takes its place while the phone's
// shape is on. The new one was never shaped: the phone hears so, the
// picture is its landscape, and nothing is put back at the session's end.
TEST_F(DisplaysEndToEnd, aServerThatCameBackMidSessionIsNotCalledPhoneShaped) {
    VELMORA_START_XORG_DUMMY(server, {{1920, 1080}}, XvfbServer::unusedDisplay());
    ASSERT_NO_FATAL_FAILURE(streamPhoneShaped(server->display()));

    std::string whyNot;
    ASSERT_TRUE(server->restart(&whyNot)) << whyNot;
    ASSERT_TRUE(host->waitForLine("Lost the X display", 10s));
    seen->change([&] { seen->picture.reset(); });
    ASSERT_TRUE(seen->waitUntil([&] { return seen->picture && seen->picture->width() > seen->picture->height(); }, 60s));
    EXPECT_TRUE(seen->waitUntil([&] { return seen->hostInfo && seen->hostInfo->phoneShape == false; }));
    EXPECT_EQ(mainSize(), (Size{1920, 1080}));
    EXPECT_FALSE(std::filesystem::exists(record()));

    phone->disconnect(true);
    ASSERT_TRUE(host->waitForLine("session with Displays Phone ended", 10s));
    // The next session starts after the last one's end has been logged.
    ASSERT_NO_FATAL_FAILURE(connect(upright(false)));
    ASSERT_TRUE(host->waitForLine("session started with Displays Phone", 10s));
    const auto& lines = host->linesSeen();
    const auto said = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
    };
    EXPECT_TRUE(said("the computer's screen no longer has the iPhone's shape"));
    EXPECT_FALSE(said("the computer's screen back to its own shape"));
    EXPECT_EQ(mainSize(), (Size{1920, 1080}));
}
