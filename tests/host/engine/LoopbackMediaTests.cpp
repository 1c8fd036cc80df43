// Flow control over a real TCP connection: a phone that stops reading
// while the host streams a picture that does not compress.

#include "tests/host/engine/LoopbackFixture.hpp"

#include "kit/media/VelClock.hpp"
#include "kit/media/VideoFrame.hpp"
#include "kit/protocol/transport/TcpTransport.hpp"

#include <asio/connect.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <random>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Pictures of noise at 60 a second on a queue of its own: the encoder can
// save nothing, so the stream runs near its bit rate.
struct NoiseSource {
    static constexpr int width = 1280;
    static constexpr int height = 800;

    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("noise");
    std::shared_ptr<FakeMediaSource> source = std::make_shared<FakeMediaSource>(queue);

    NoiseSource() {
        std::mt19937 random(7);
        std::vector<std::shared_ptr<const PixelBuffer>> pictures;
        for (int i = 0; i < 4; ++i) {
            auto buffer = PixelBuffer::make(PixelFormat::bgra, width, height);
            for (int y = 0; y < height; ++y) {
                auto* row = buffer->data(0) + static_cast<std::ptrdiff_t>(y) * buffer->bytesPerRow(0);
                for (int x = 0; x < width * 4; ++x) row[x] = static_cast<std::uint8_t>(random());
            }
            pictures.push_back(std::move(buffer));
        }
        source->play(std::move(pictures), 60);
    }
};

// A phone with a small receive window, as one on a slow radio link has, so
// what it does not read backs up into the host rather than the kernel.
std::unique_ptr<TestPhone> dialNarrow(LoopbackHost& host, const std::string& deviceID) {
    asio::ip::tcp::socket socket(host.phones.context());
    socket.open(asio::ip::tcp::v4());
    socket.set_option(asio::socket_base::receive_buffer_size(64 * 1024));
    socket.connect({asio::ip::make_address("127.0.0.1"), host.port});
    TcpTransport::configure(socket);
    return std::make_unique<TestPhone>(FramedConnection::make(TcpTransport::accepted(std::move(socket)), host.phones),
                                       deviceID);
}

}  // namespace

TEST(LoopbackMedia, aPhoneThatStopsReadingHoldsBackThePictureNotTheHost) {
    auto source = std::make_shared<NoiseSource>();
    LoopbackHost host({}, [&](HostEngine::Services& s) { s.media = source->source; });
    const auto device = host.addPairing(VelCrypto::newID());
    auto phone = dialNarrow(host, device.deviceID);
    phone->startSession(device.secret);
    // Across the internet the allowance is 700,000 bytes.
    auto info = phone->clientInfo();
    info.quality = StreamQuality::high;
    info.path = PathKind::internet;
    phone->sendJSON(MessageType::clientHello, info);
    ASSERT_TRUE(phone->waitFor(MessageType::videoFrame, 30));

    const auto inFlight = [&] {
        return host.onEngine([](HostEngine& e) { return e.streaming() ? e.streaming()->channel->bytesInFlight() : -1; });
    };
    const auto paused = VelClock::nowMicros();
    // The phone reads nothing for at least 2 s, and on until the host has
    // filled the allowance (a busy machine encodes more slowly), at most 20 s.
    std::atomic<bool> resume{false};
    host.phones.async([&resume] {
        while (!resume) std::this_thread::sleep_for(5ms);
    });
    std::int64_t most = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto now = start; now < start + 20s && (now < start + 2s || most <= 700'000 / 2);
         now = std::chrono::steady_clock::now()) {
        most = std::max(most, inFlight());
        std::this_thread::sleep_for(5ms);
    }
    resume = true;
    // Frames sent after the pause began: how many, the largest, the key frames.
    const auto after = [&](const TestPhone& p) {
        std::size_t count = 0, largest = 0, keyframes = 0;
        for (const auto& [type, payload] : p.messages()) {
            if (type != MessageType::videoFrame) continue;
            const auto frame = VideoFrame::decode(payload);
            largest = std::max(largest, payload.size());
            if (frame.timestampMicros < paused) continue;
            ++count;
            if (frame.isKeyframe) ++keyframes;
        }
        return std::tuple{count, largest, keyframes};
    };
    // Dropped frames are never referred to: the picture comes back with a
    // key frame, though the phone asked for none and no periodic one is due,
    // and goes on from there. A stream that stopped never gets there; a busy
    // machine encodes noise slowly and gets there later.
    EXPECT_TRUE(phone->waitUntil(
        [&](const TestPhone& p) {
            const auto [count, largest, keyframes] = after(p);
            return keyframes >= 1 && count >= 150;
        },
        60s));
    const auto [count, largest, keyframes] = after(*phone);
    std::cout << "[ figure ] most bytes in flight during a pause: " << most << " (largest frame " << largest
              << " bytes)" << std::endl;
    // The allowance was reached and held: a frame goes out only while the
    // backlog is within it.
    EXPECT_GT(most, 700'000 / 2);
    EXPECT_LE(most, 700'000 + static_cast<std::int64_t>(largest) + 4096);
    EXPECT_GE(keyframes, 1u);
    EXPECT_FALSE(phone->isClosed());
}
