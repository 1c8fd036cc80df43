/*
 * Drives the test pattern and the tone from two repeating timers on one queue. start, reconfigure
 * and stop post their work to that queue, so the generator, the timers and the tone's counters
 * need no lock. The handlers, the last frame and the settings are also reached from other threads
 * and are guarded by the mutex. Each tick copies its handler under the lock and calls it after
 * letting go.
 */
#include "host/media/TestPatternSource.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/media/CaptureOutputSize.hpp"
#include "kit/media/VelClock.hpp"

#include <algorithm>

namespace vel {

std::shared_ptr<TestPatternSource> TestPatternSource::make(std::shared_ptr<Queue> queue) {
    if (!queue) queue = std::make_shared<SerialQueue>("velmora.testpattern");
    return std::shared_ptr<TestPatternSource>(new TestPatternSource(std::move(queue)));
}

TestPatternSource::TestPatternSource(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

// Posted operations hold the source strongly, so none is still waiting when this runs. A tick that
// comes later finds its weak reference empty.
TestPatternSource::~TestPatternSource() {
    if (videoTimer_) videoTimer_->cancel();
    if (audioTimer_) audioTimer_->cancel();
}

void TestPatternSource::setOnVideo(VideoHandler handler) {
    std::lock_guard lock(mutex_);
    onVideo_ = std::move(handler);
}

void TestPatternSource::setOnAudio(AudioHandler handler) {
    std::lock_guard lock(mutex_);
    onAudio_ = std::move(handler);
}

std::optional<std::uint32_t> TestPatternSource::displayID() const {
    std::lock_guard lock(mutex_);
    return displayID_;
}

void TestPatternSource::setDisplayID(std::optional<std::uint32_t> displayID) {
    std::lock_guard lock(mutex_);
    displayID_ = displayID;
}

std::shared_ptr<const PixelBuffer> TestPatternSource::lastFrame() const {
    std::lock_guard lock(mutex_);
    return lastFrame_;
}

bool TestPatternSource::showsLockScreen() const {
    std::lock_guard lock(mutex_);
    return showsLockScreen_;
}

void TestPatternSource::setShowsLockScreen(bool shows) {
    std::lock_guard lock(mutex_);
    showsLockScreen_ = shows;
}

void TestPatternSource::start(std::int64_t fps, bool, bool audio, Size maxPixels, StartDone done) {
    queue_->async([self = shared_from_this(), fps, audio, maxPixels, done = std::move(done)] {
        self->startVideo(fps, maxPixels);
        if (audio) self->startTone();
        if (done) done(std::nullopt);
    });
}

void TestPatternSource::reconfigure(std::int64_t fps, bool, Size maxPixels, std::function<void()> done) {
    queue_->async([self = shared_from_this(), fps, maxPixels, done = std::move(done)] {
        self->startVideo(fps, maxPixels);
        if (done) done();
    });
}

void TestPatternSource::stop(std::function<void()> done) {
    queue_->async([self = shared_from_this(), done = std::move(done)] {
        if (self->videoTimer_) self->videoTimer_->cancel();
        if (self->audioTimer_) self->audioTimer_->cancel();
        // Emptied so that a second stop, or the destructor, finds nothing to cancel. The last
        // frame is kept, so lastFrame() still returns it after a stop.
        self->videoTimer_.reset();
        self->audioTimer_.reset();
        if (done) done();
    });
}

void TestPatternSource::excludeWindows(std::set<std::uint32_t>, std::function<void()> done) {
    // A painted picture has no windows to leave out, but `done` still comes through the queue like
    // that of the other operations.
    queue_->async([done = std::move(done)] {
        if (done) done();
    });
}

void TestPatternSource::displayPreviews(std::int64_t, std::function<void(std::vector<DisplayStill>)> done) {
    queue_->async([done = std::move(done)] {
        if (done) done({});
    });
}

// Serves both start and reconfigure. Each call makes a new generator, so the frame numbers begin
// again at 0, and cancels the old timer so that two frame clocks do not run side by side.
void TestPatternSource::startVideo(std::int64_t fps, Size maxPixels) {
    VEL_ON_QUEUE(*queue_);
    const Size size = captureOutputSize(sourceWidth, sourceHeight, maxPixels.width, maxPixels.height, largestSide);
    generator_ = std::make_unique<TestPatternGenerator>(static_cast<std::int64_t>(size.width),
                                                        static_cast<std::int64_t>(size.height));
    if (videoTimer_) videoTimer_->cancel();
    // The lower bound also keeps the division below from a zero or negative rate: 0 becomes 1
    // frame a second, and 60 becomes 30, a tick about every 33 ms.
    const auto rate = std::clamp<std::int64_t>(fps, 1, 30);
    videoTimer_ = queue_->every(Duration::zero(), seconds(1.0 / static_cast<double>(rate)),
                                [weak = weak_from_this()] {
                                    if (auto self = weak.lock()) self->drawFrame();
                                });
}

void TestPatternSource::startTone() {
    VEL_ON_QUEUE(*queue_);
    if (audioTimer_) audioTimer_->cancel();
    // The start time and the block count are reset together because playTone compares them. An
    // old, larger count would keep the tone silent until the clock caught up with it.
    toneStarted_ = queue_->now();
    toneBlocks_ = 0;
    audioTimer_ = queue_->every(Duration::zero(), seconds(0.01), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->playTone();
    });
}

void TestPatternSource::drawFrame() {
    VEL_ON_QUEUE(*queue_);
    // A held picture does not advance the generator, so the frame numbers go on without a gap once
    // it is released.
    if (holdsPicture_ || !generator_) return;
    auto frame = generator_->nextFrame();
    if (!frame) return;
    VideoHandler handler;
    {
        std::lock_guard lock(mutex_);
        lastFrame_ = frame;
        handler = onVideo_;
    }
    if (handler) handler(std::move(frame), static_cast<std::int64_t>(VelClock::nowMicros()));
}

void TestPatternSource::playTone() {
    VEL_ON_QUEUE(*queue_);
    // More than half a second behind (the machine slept, the queue hung):
    // that much sound is stale, and only the last half second is made up.
    constexpr std::int64_t mostOwed = 50;
    const auto period = std::chrono::duration_cast<Duration>(seconds(toneFrames / toneRate));
    // Counts the blocks that should have begun by now, the first at time zero: 0 ms gives 1, and
    // 34 ms gives 3 + 1 = 4.
    const std::int64_t due = (queue_->now() - toneStarted_) / period + 1;
    // With 100 blocks played and 3 s gone, `due` is 301 and the count jumps to 251, so 50 blocks
    // are made instead of 201. When less is owed, `due - mostOwed` is below the count and changes
    // nothing.
    toneBlocks_ = std::max(toneBlocks_, due - mostOwed);
    AudioHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = onAudio_;
    }
    for (; toneBlocks_ < due; ++toneBlocks_) {
        auto block = TestPatternGenerator::tone(toneRate, toneFrames, toneFrequency, audioFrame_);
        // The count has not moved, so the next tick tries this block again.
        if (!block) return;
        // Read before the block is moved away, and counted even without a handler. Blocks skipped
        // above are not counted, so the wave carries on smoothly after a long delay.
        audioFrame_ += block->frameLength();
        if (handler) handler(std::move(*block));
    }
}

}  // namespace vel
