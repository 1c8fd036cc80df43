// The headless host sharing a real X desktop (a private Xvfb) with the
// kit's own phone client over loopback: the phone decodes the colour of a
// window, then the colour it is repainted with, and gets the pointer's
// picture. Without an Xorg session the host still starts and says why.

#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/media/CursorShape.hpp"
#include "kit/media/decoding/H264Decoder.hpp"
#include "kit/media/H264Depacketizer.hpp"
#include "kit/media/VideoFrame.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<PairedHost> paired;
    bool connected = false;
    std::vector<std::uint32_t> centreColours;  // 0xRRGGBB of each decoded picture's centre
    std::vector<CursorShape> shapes;
    std::vector<HostInfo> hostInfos;

    template <typename F>
    void change(F f) {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }
    template <typename F>
    bool waitUntil(F done, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return done(); });
    }
};

bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 6) return false;
    }
    return true;
}

struct HeadlessDesktop : ::testing::Test {
    TempFolder home;
    std::unique_ptr<ChildProcess> host;
    std::uint16_t port = 0;
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.client");
    std::shared_ptr<VelClient> phone;
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();

    void startHost(std::map<std::string, std::string> environment) {
        host = std::make_unique<ChildProcess>(
            VELMORA_HOST_BINARY,
            std::vector<std::string>{"--headless", "--auto-approve", "--port", "0", "--store",
                                     (home.path / "store").string(), "--relay", "127.0.0.1:9"},
            privateHostEnvironment(home.path, std::move(environment)));
        const auto listening = listenerPort(*host);
        ASSERT_TRUE(listening);
        port = *listening;

        phone = VelClient::make({VelCrypto::newID(), "Desktop Phone"}, {queue, Connector::tcp(*queue)});
        std::weak_ptr<Seen> weak = seen;
        auto depacketizer = std::make_shared<H264Depacketizer>();
        auto decoder = std::make_shared<H264Decoder>();
        phone->onState = [weak](const ClientState& state) {
            if (auto s = weak.lock(); s && state.kind() == ClientState::Case::connected) s->change([&] { s->connected = true; });
        };
        phone->onPaired = [weak](const PairedHost& h) {
            if (auto s = weak.lock()) s->change([&] { s->paired = h; });
        };
        phone->onHostInfo = [weak](const HostInfo& info) {
            if (auto s = weak.lock()) s->change([&] { s->hostInfos.push_back(info); });
        };
        phone->onCursorShape = [weak](const CursorShape& shape) {
            if (auto s = weak.lock()) s->change([&] { s->shapes.push_back(shape); });
        };
        phone->onVideoFrame = [weak, depacketizer, decoder](const VideoFrame& frame) {
            auto s = weak.lock();
            if (!s) return;
            decoder->onImage = [&](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
                const auto* p = image->data(0) + (image->height() / 2) * image->bytesPerRow(0) + (image->width() / 2) * 4;
                const std::uint32_t rgb = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
                s->change([&] { s->centreColours.push_back(rgb); });
            };
            try {
                if (auto sample = depacketizer->sampleBuffer(frame, true)) decoder->decode(*sample);
            } catch (const Error&) {
            }
        };
        phone->pair(NetworkEndpoint::hostPort("127.0.0.1", port));
        ASSERT_TRUE(seen->waitUntil([&] { return seen->paired.has_value(); }));
        ASSERT_TRUE(host->waitForLine("paired with 'Desktop Phone'", 5s));
    }

    void connect() {
        ClientInfo info;
        info.deviceName = "Desktop Phone";
        info.viewportWidth = 1170;
        info.viewportHeight = 2532;
        info.appVersion = "e2e";
        info.localPointer = true;
        std::optional<PairedHost> paired;
        {
            std::lock_guard lock(seen->mutex);
            paired = seen->paired;
        }
        ASSERT_TRUE(paired);
        phone->connect(*paired, ClientRoute::direct(NetworkEndpoint::hostPort("127.0.0.1", port)), info);
        ASSERT_TRUE(seen->waitUntil([&] { return seen->connected; }));
    }

    void TearDown() override {
        if (phone) {
            phone->disconnect(true);
            queue->sync([this] { phone.reset(); });
        }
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
    const auto window = desktop.showWindow(0, 0, 1280, 800, 0xc03030, true);
    desktop.setRootCursor(16, 20, 4, 4, std::vector<std::uint32_t>(16 * 20, 0xff2080ffu));
    startHost({{"DISPLAY", server->display()}, {"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", ""}});
    connect();

    const auto sawColour = [&](std::uint32_t rgb, std::size_t from) {
        return seen->waitUntil([&] {
            for (std::size_t i = from; i < seen->centreColours.size(); ++i) {
                if (near(seen->centreColours[i], rgb)) return true;
            }
            return false;
        });
    };
    ASSERT_TRUE(sawColour(0xc03030, 0));
    const auto before = seen->centreColours.size();
    desktop.paint(window, 0x30c060);
    EXPECT_TRUE(sawColour(0x30c060, before));

    ASSERT_TRUE(seen->waitUntil([&] { return !seen->shapes.empty(); }));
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
    for (const auto& c : {Case{{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "no X display is set"},
                          Case{{{"DISPLAY", ":4093"}, {"XDG_SESSION_TYPE", "wayland"}}, "this is a Wayland session"}}) {
        SCOPED_TRACE(c.reason);
        startHost(c.environment);
        connect();
        const std::string why = c.reason + ". Velmora Host needs an Xorg session.";
        ASSERT_TRUE(host->waitForLine("Can't capture the screen: " + why, 10s));
        std::size_t said = 0;
        for (const auto& line : host->linesSeen()) said += line.find("Screen capture is not available: " + why) != std::string::npos;
        EXPECT_EQ(said, 1u);
        ASSERT_TRUE(seen->waitUntil([&] { return !seen->hostInfos.empty(); }));
        {
            std::lock_guard lock(seen->mutex);
            EXPECT_FALSE(seen->hostInfos.back().screenRecordingGranted);
        }
        TearDown();
        host.reset();
        seen = std::make_shared<Seen>();
        queue = std::make_shared<SerialQueue>("velmora.client");
    }
}
