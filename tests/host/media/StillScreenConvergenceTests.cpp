#include "host/media/ScreenCaptureSource.hpp"

#include "kit/media/decoding/H264Decoder.hpp"
#include "kit/media/encoding/H264Encoder.hpp"
#include "platform/capture/CapturePacing.hpp"
#include "tests/support/PictureSimilarity.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace vel {
namespace {

using namespace std::chrono_literals;

TEST(StillScreenConvergence, TheLastPictureOfAChangeEndsSharpAfterAtMostThreeFramesThenNothingIsSent) {
    VELMORA_START_XVFB(server, {1920, 1080, false});
    testing::X11TestClient client(server->display());
    const auto page = client.showWindow(0, 0, 1920, 1080, 0xffffff, true);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<const PixelBuffer>> captured, decoded;

    // The engine's way, without the engine: every picture to the encoder,
    // every sample through the phone's decoder. A balanced stream on the LAN.
    H264Encoder encoder({1280, 720, 60, 3 * 1280 * 720});
    H264Decoder decoder;
    decoder.onImage = [&](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
        std::lock_guard lock(mutex);
        decoded.push_back(std::move(image));
        changed.notify_all();
    };
    encoder.setOnEncoded([&](H264Sample sample) { decoder.decode(sample); });
    auto source = ScreenCaptureSource::make(std::nullopt, {server->display()});
    source->setOnVideo([&](std::shared_ptr<const PixelBuffer> picture, std::int64_t time) {
        {
            std::lock_guard lock(mutex);
            captured.push_back(picture);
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

    // The refreshes of the pictures from `from` on have run once the newest
    // picture came as often as the capture sends a still screen's picture
    // (refreshes are that same picture again), and the phone decoded them
    // all. Waiting for that, not for a stretch of quiet, keeps a refresh that
    // a busy machine runs late from being taken for the end.
    const auto refreshed = [&](std::size_t from) {
        constexpr std::size_t sends = RefreshLadder::delays.size() + 1;
        if (captured.size() < from + sends || decoded.size() < captured.size()) return false;
        return std::all_of(captured.end() - sends, captured.end(), [&](const auto& p) { return p == captured.back(); });
    };
    // Then nothing comes for ten steps of the ladder. (That the ladder stops
    // is proven in the pacing's own tests; this sees that nothing else sends.)
    const auto nothingMore = [&](std::unique_lock<std::mutex>& lock) {
        const auto seen = captured.size();
        return !changed.wait_for(lock, 1500ms, [&] { return captured.size() > seen; });
    };
    {
        // The start's picture, and the window's first paint should it come later.
        std::unique_lock lock(mutex);
        do {
            ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return refreshed(0); }));
        } while (!nothingMore(lock));
    }
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        // Counted before the paint: on a busy machine the capture can take
        // the change's picture before the paint call has returned.
        std::size_t before = 0;
        {
            std::lock_guard lock(mutex);
            before = captured.size();
        }
        client.paintDetail(page, 1920, 1080, seed);

        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return refreshed(before); }))
            << captured.size() - before << " pictures of the change, " << decoded.size() - before << " decoded";
        ASSERT_TRUE(nothingMore(lock));
        EXPECT_LE(captured.size() - before, 3u);
        // The change's own picture is coarse; the last one the phone has is sharp.
        const auto screen = testing::lumaOf(*captured.back());
        const double first = testing::ssim(screen, testing::lumaOf(*decoded[before]), 1280, 720);
        const double last = testing::ssim(screen, testing::lumaOf(*decoded.back()), 1280, 720);
        EXPECT_GE(last, 0.98);
        EXPECT_GT(last, first);
    }
    std::promise<void> stopped;
    source->stop([&] { stopped.set_value(); });
    stopped.get_future().wait();
    encoder.invalidate();
}

}  // namespace
}  // namespace vel
