#include "host/media/ScreenCaptureSource.hpp"

#include "kit/media/decoding/H264Decoder.hpp"
#include "kit/media/encoding/H264Encoder.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>

namespace vel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Structural similarity of two luma planes, over 8×8 windows.
double ssim(const std::vector<double>& a, const std::vector<double>& b, int width, int height) {
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    int windows = 0;
    for (int y = 0; y + 8 <= height; y += 4) {
        for (int x = 0; x + 8 <= width; x += 4) {
            double ma = 0, mb = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    ma += a[std::size_t((y + j) * width + x + i)];
                    mb += b[std::size_t((y + j) * width + x + i)];
                }
            ma /= 64;
            mb /= 64;
            double va = 0, vb = 0, cov = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const double da = a[std::size_t((y + j) * width + x + i)] - ma;
                    const double db = b[std::size_t((y + j) * width + x + i)] - mb;
                    va += da * da;
                    vb += db * db;
                    cov += da * db;
                }
            va /= 63;
            vb /= 63;
            cov /= 63;
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    }
    return total / windows;
}

std::vector<double> lumaOf(const PixelBuffer& picture) {
    std::vector<double> luma(std::size_t(picture.width()) * std::size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.format() == PixelFormat::nv12) {
                luma[std::size_t(y * picture.width() + x)] = picture.data(0)[y * picture.bytesPerRow(0) + x];
            } else {
                const auto* p = picture.data(0) + y * picture.bytesPerRow(0) + x * 4;
                luma[std::size_t(y * picture.width() + x)] = 16 + 0.257 * p[2] + 0.504 * p[1] + 0.098 * p[0];
            }
        }
    }
    return luma;
}

TEST(StillScreenConvergence, TheLastPictureOfAChangeEndsSharpAfterAtMostThreeFramesThenNothingIsSent) {
    VELMORA_START_XVFB(server, {1920, 1080, false});
    testing::X11TestClient client(server->display());
    const auto page = client.showWindow(0, 0, 1920, 1080, 0xffffff, true);

    struct Seen {
        Clock::time_point at;
        std::shared_ptr<const PixelBuffer> picture;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Seen> captured, decoded;

    // The engine's way, without the engine: every picture to the encoder,
    // every sample through the phone's decoder. A balanced stream on the LAN.
    H264Encoder encoder({1280, 720, 60, 3 * 1280 * 720});
    H264Decoder decoder;
    decoder.onImage = [&](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
        std::lock_guard lock(mutex);
        decoded.push_back({Clock::now(), std::move(image)});
        changed.notify_all();
    };
    encoder.setOnEncoded([&](H264Sample sample) { decoder.decode(sample); });
    auto source = ScreenCaptureSource::make(std::nullopt, {server->display()});
    source->setOnVideo([&](std::shared_ptr<const PixelBuffer> picture, std::int64_t time) {
        {
            std::lock_guard lock(mutex);
            captured.push_back({Clock::now(), picture});
        }
        // Every picture is encoded before the next is taken, so a slow
        // machine drops none of them: what is tested is what the pictures
        // make of the stream, not how fast.
        encoder.encode(picture, time);
        encoder.flush();
    });
    std::promise<std::optional<CaptureError>> started;
    source->start(60, false, false, {1280, 800}, [&](auto failure) { started.set_value(failure); });
    ASSERT_FALSE(started.get_future().get());

    // Settled: every picture taken is decoded and nothing more came for
    // three times the refreshes' half second, so a refresh that a busy
    // machine runs late still counts.
    const auto settle = [&] {
        std::unique_lock lock(mutex);
        while (changed.wait_for(lock, 1500ms) != std::cv_status::timeout || decoded.size() < captured.size()) {
        }
    };
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        settle();
        // Taken before the paint: on a busy machine the capture can take the
        // change's picture before the paint call has returned.
        const auto painted = Clock::now();
        client.paintDetail(page, 1920, 1080, seed);
        std::size_t capturedBefore = 0;
        {
            std::lock_guard lock(mutex);
            capturedBefore = std::count_if(captured.begin(), captured.end(), [&](const Seen& s) { return s.at < painted; });
        }
        settle();
        encoder.flush();

        std::lock_guard lock(mutex);
        ASSERT_FALSE(captured.empty());
        const auto screen = lumaOf(*captured.back().picture);
        EXPECT_LE(captured.size() - capturedBefore, 3u);
        // The change's own picture is coarse; the last one the phone has is sharp.
        std::vector<double> similarities;
        for (const auto& d : decoded) {
            if (d.at >= painted) similarities.push_back(ssim(screen, lumaOf(*d.picture), 1280, 720));
        }
        ASSERT_EQ(similarities.size(), captured.size() - capturedBefore);
        EXPECT_GE(similarities.back(), 0.98);
        EXPECT_GT(similarities.back(), similarities.front());
    }
    std::promise<void> stopped;
    source->stop([&] { stopped.set_value(); });
    stopped.get_future().wait();
    encoder.invalidate();
}

}  // namespace
}  // namespace vel
