#pragma once

#include "host/media/MediaSource.hpp"
#include "host/media/TestPatternGenerator.hpp"
#include "kit/base/Queue.hpp"

#include <atomic>
#include <mutex>

namespace vel {

// The stand-in for screen capture: paints the test pattern at up to 30
// frames a second (at most 1920 pixels on the longer side) and plays a
// steady 440 Hz tone in 10 ms blocks, so the whole media road runs without a
// display. Everything happens on its own queue, "velmora.testpattern"; its
// timers hold it weakly, so a dropped source stops drawing.
class TestPatternSource final : public MediaSource, public std::enable_shared_from_this<TestPatternSource> {
public:
    static constexpr double sourceWidth = 2880;
    static constexpr double sourceHeight = 1800;
    static constexpr double largestSide = 1920;
    static constexpr double toneRate = 48000;
    static constexpr std::int64_t toneFrames = 480;
    static constexpr double toneFrequency = 440;

    // With no queue the source makes its own serial queue; tests pass a
    // manual one.
    static std::shared_ptr<TestPatternSource> make(std::shared_ptr<Queue> queue = nullptr);
    ~TestPatternSource() override;

    void setOnVideo(VideoHandler handler) override;
    void setOnAudio(AudioHandler handler) override;
    std::optional<std::uint32_t> displayID() const override;
    void setDisplayID(std::optional<std::uint32_t> displayID) override;
    Rect displayBounds() const override { return {0, 0, 1440, 900}; }
    void start(std::int64_t fps, bool showsCursor, bool audio, Size maxPixels, StartDone done) override;
    void reconfigure(std::int64_t fps, bool showsCursor, Size maxPixels, std::function<void()> done) override;
    void stop(std::function<void()> done) override;
    std::shared_ptr<const PixelBuffer> lastFrame() const override;
    bool showsLockScreen() const override;
    void setShowsLockScreen(bool shows) override;
    void excludeWindows(std::set<std::uint32_t> windowIDs, std::function<void()> done) override;
    void displayPreviews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) override;

    // While set, the frame clock runs but draws and delivers nothing (the
    // hold-picture option).
    void setHoldsPicture(bool holds) { holdsPicture_ = holds; }
    bool holdsPicture() const { return holdsPicture_; }

private:
    explicit TestPatternSource(std::shared_ptr<Queue> queue);

    // On the queue.
    void startVideo(std::int64_t fps, Size maxPixels);
    void startTone();
    void drawFrame();
    void playTone();

    std::shared_ptr<Queue> queue_;
    std::atomic<bool> holdsPicture_{false};

    // Read from the owner's threads as well as the queue.
    mutable std::mutex mutex_;
    VideoHandler onVideo_;
    AudioHandler onAudio_;
    std::optional<std::uint32_t> displayID_;
    std::shared_ptr<const PixelBuffer> lastFrame_;
    bool showsLockScreen_ = false;

    // On the queue only.
    std::unique_ptr<TestPatternGenerator> generator_;
    std::optional<TimerHandle> videoTimer_;
    std::optional<TimerHandle> audioTimer_;
    std::int64_t audioFrame_ = 0;  // never reset, so the tone's phase carries on across stops
    // The tone plays by the clock, not by the ticks: a tick that comes late
    // (a busy machine) makes up the blocks it owes, so the sound has no gaps.
    TimePoint toneStarted_{};
    std::int64_t toneBlocks_ = 0;
};

}  // namespace vel
