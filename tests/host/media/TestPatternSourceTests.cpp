/*
 * Runs the test pattern source on a hand-driven queue, so frame and block counts follow exactly
 * from the time advanced. The fixture collects what the source delivers; its start() and stop()
 * drain the queue until the completion has run. A start delivers one picture and one tone block at
 * once, then timers add the rest, which is why the expected counts are one above rate times
 * duration. The last test uses a source with its own queue and real threads, and so needs a lock
 * and a wait.
 */
#include "host/media/TestPatternSource.hpp"

#include "kit/base/ManualQueue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <numbers>
#include <pthread.h>

namespace vel {
namespace {

// The tests read both vectors without a lock, relying on callbacks running only while the test
// drives the queue.
struct SourceFixture : ::testing::Test {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.testpattern");
    std::shared_ptr<TestPatternSource> source = TestPatternSource::make(queue);
    std::vector<std::shared_ptr<const PixelBuffer>> frames;
    std::vector<PcmBuffer> blocks;

    void SetUp() override {
        source->setOnVideo([this](std::shared_ptr<const PixelBuffer> frame, std::int64_t) { frames.push_back(frame); });
        source->setOnAudio([this](PcmBuffer block) { blocks.push_back(std::move(block)); });
    }
    void start(std::int64_t fps, bool audio, Size maxPixels = {1280, 800}) {
        bool started = false;
        source->start(fps, true, audio, maxPixels, [&](std::optional<CaptureError> failure) {
            EXPECT_FALSE(failure);
            started = true;
        });
        // The completion writes to a local variable, so it has to run before this helper returns.
        queue->runUntilIdle();
        ASSERT_TRUE(started);
    }
    void stop() {
        bool stopped = false;
        source->stop([&] { stopped = true; });
        queue->runUntilIdle();
        ASSERT_TRUE(stopped);
    }
};

TEST_F(SourceFixture, FrameRateIsHeldBetweenOneAndThirty) {
    // Over three seconds, 0 and -5 are held to 1 fps and give 1 + 3 = 4 frames; 120 is held to 30
    // and gives 1 + 90 = 91; 10 is in range and gives 1 + 30 = 31.
    for (const auto& [fps, expected] : {std::pair{0, 4}, std::pair{-5, 4}, std::pair{120, 91}, std::pair{10, 31}}) {
        frames.clear();
        start(fps, false);
        queue->advance(std::chrono::seconds(3));
        EXPECT_EQ(frames.size(), static_cast<std::size_t>(expected)) << "fps " << fps;
        stop();
    }
    queue->advance(std::chrono::seconds(1));
    // The count is still that of the last case, 10 fps, because frames is cleared only at the top
    // of the loop.
    EXPECT_EQ(frames.size(), 31u) << "no frames after stop";
}

TEST_F(SourceFixture, FrameSizeFollowsTheRequest) {
    // The width is held between 320 and 1920 and the height follows at 16:10, whatever height was
    // asked for. A width of 390 gives 243.75, which comes out as 244; 844 plays no part.
    const std::vector<std::pair<Size, std::pair<int, int>>> cases{{{3000, 2000}, {1920, 1200}},
                                                                  {{1280, 800}, {1280, 800}},
                                                                  {{100, 100}, {320, 200}},
                                                                  {{390, 844}, {390, 244}}};
    for (const auto& [request, size] : cases) {
        frames.clear();
        start(30, false, request);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back()->width(), size.first);
        EXPECT_EQ(frames.back()->height(), size.second);
        EXPECT_EQ(frames.back()->format(), PixelFormat::bgra);
        stop();
    }
    // The reported display keeps its own size, however small the pictures were asked to be.
    EXPECT_EQ(source->displayBounds(), (Rect{0, 0, 1440, 900}));
}

TEST_F(SourceFixture, ReconfigureReplacesTheGeneratorAndTheTimer) {
    start(30, false);
    queue->advance(std::chrono::milliseconds(100));
    bool done = false;
    source->reconfigure(30, false, {640, 400}, [&] { done = true; });
    queue->runUntilIdle();
    EXPECT_TRUE(done);
    // The new size shows as soon as the reconfigure has run, without waiting for time to pass.
    EXPECT_EQ(source->lastFrame()->width(), 640);
    // A second video timer would double the rate.
    const auto before = frames.size();
    queue->advance(std::chrono::seconds(1));
    EXPECT_EQ(frames.size() - before, 30u);
}

TEST_F(SourceFixture, HeldPictureDeliversNothingButTheTonePlays) {
    source->setHoldsPicture(true);
    start(30, true);
    queue->advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(source->lastFrame());
    // One block at the start and one for each 10 ms of the 500 ms. Holding the picture must stop
    // neither the audio timer nor its pace.
    EXPECT_EQ(blocks.size(), 51u);
}

TEST_F(SourceFixture, ToneIsOneContinuousSineAcrossStops) {
    start(30, true);
    // A second tone start must leave exactly one tone timer.
    start(30, true);
    queue->advance(std::chrono::milliseconds(30));
    // Two tone timers would have made 2 + 2 × 3 = 8 blocks.
    EXPECT_EQ(blocks.size(), 5u);  // two at the starts, then one every 10 ms
    stop();
    start(30, true);
    // Counts samples over the blocks from before and after the stop together. The sine is computed
    // from this running number, so a tone that restarted at phase zero after a stop would fail at
    // the sixth block.
    std::int64_t frame = 0;
    for (const auto& block : blocks) {
        ASSERT_EQ(block.frameLength(), 480);
        ASSERT_EQ(block.format().sampleRate, 48000);
        for (std::int64_t i = 0; i < block.frameLength(); ++i, ++frame) {
            const double expected = std::sin(2 * std::numbers::pi * 440 * static_cast<double>(frame) / 48000) * 0.2;
            ASSERT_NEAR(block.floatData(0)[i], expected, 1e-6) << "frame " << frame;
            ASSERT_EQ(block.floatData(1)[i], block.floatData(0)[i]);
        }
    }
    EXPECT_EQ(frame, 6 * 480);
}

// A tick that comes late, as on a busy machine, makes up the sound it owes
// rather than leaving a gap the phone would hear; what is owed past half a
// second is stale, and only the last half second of it is made up.
TEST(TestPatternTone, ALateTickMakesUpTheBlocksItOwes) {
    auto queue = std::make_shared<ManualQueue>("velmora.testpattern");
    auto source = TestPatternSource::make(queue);
    std::vector<PcmBuffer> blocks;
    source->setOnAudio([&](PcmBuffer block) { blocks.push_back(std::move(block)); });
    source->start(30, true, true, {1280, 800}, [](std::optional<CaptureError>) {});
    queue->advance(std::chrono::milliseconds(30));
    EXPECT_EQ(blocks.size(), 4u);  // at 0, 10, 20 and 30 ms
    queue->stall(std::chrono::milliseconds(300));
    queue->runUntilIdle();
    EXPECT_EQ(blocks.size(), 34u);  // one for each 10 ms up to 330 ms
    queue->stall(std::chrono::seconds(2));
    queue->runUntilIdle();
    // Two seconds owe 200 blocks, but only the 50 of the last half second are made.
    ASSERT_EQ(blocks.size(), 34u + 50u);
    // Made up or not, the tone goes on where it was.
    const auto frame = static_cast<double>(blocks.size() * 480 - 1);
    EXPECT_NEAR(blocks.back().floatData(0)[479], std::sin(2 * std::numbers::pi * 440 * frame / 48000) * 0.2, 1e-6);
}

TEST_F(SourceFixture, NothingToExcludeOrPreview) {
    bool excluded = false;
    // Left empty at first so that a callback that never came differs from one that came with an
    // empty list.
    std::optional<std::size_t> previews;
    source->excludeWindows({1, 2}, [&] { excluded = true; });
    source->displayPreviews(200, [&](std::vector<DisplayStill> list) { previews = list.size(); });
    source->setDisplayID(7);
    source->setShowsLockScreen(true);
    queue->runUntilIdle();
    EXPECT_TRUE(excluded);
    EXPECT_EQ(previews, 0u);
    EXPECT_EQ(source->displayID(), 7u);
    EXPECT_TRUE(source->showsLockScreen());
}

TEST_F(SourceFixture, DroppedSourceStopsDrawing) {
    start(30, true);
    std::weak_ptr<TestPatternSource> weak = source;
    source.reset();
    // Expiry proves that neither the queue nor a running timer keeps the source alive; the fixture
    // held the last strong reference, and no stop() was needed.
    EXPECT_TRUE(weak.expired());
    const auto count = frames.size();
    queue->advance(std::chrono::seconds(1));
    EXPECT_EQ(frames.size(), count);
}

TEST(TestPatternSourceThreads, CallbacksRunOnItsOwnQueue) {
    auto source = TestPatternSource::make();
    std::mutex mutex;
    std::condition_variable arrived;
    std::string thread;
    source->setOnVideo([&](std::shared_ptr<const PixelBuffer>, std::int64_t) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        // The name is written under the lock because the waiting test thread reads it in its
        // predicate.
        std::lock_guard lock(mutex);
        thread = name;
        arrived.notify_all();
    });
    source->start(30, false, false, {320, 200}, nullptr);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !thread.empty(); }));
    EXPECT_EQ(thread, "velmora.testpat");  // Linux keeps 15 characters
    // The video callback takes this mutex on the source's queue. Holding it while waiting for the
    // stop could block that queue and so the stop itself.
    lock.unlock();
    std::promise<void> stopped;
    source->stop([&] { stopped.set_value(); });
    // The callback refers to locals that are destroyed before the source, so the source has to be
    // stopped before the test returns.
    stopped.get_future().wait();
}

}  // namespace
}  // namespace vel
