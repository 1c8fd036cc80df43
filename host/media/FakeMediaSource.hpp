#pragma once

#include "host/media/MediaSource.hpp"
#include "kit/base/Queue.hpp"

#include <deque>
#include <mutex>

namespace vel {

// For tests and benchmarks: a media source that records every operation
// asked of it and finishes each on its queue (a start also when the test
// says so, or with a failure it was given). Pictures and sound reach the
// callbacks when the test delivers them, on the deliverer's thread, or,
// with pictures to play, from its queue at a steady rate while it runs.
// Any thread may call it; its queue must outlive it.
class FakeMediaSource final : public MediaSource, public std::enable_shared_from_this<FakeMediaSource> {
public:
    enum class Kind { start, reconfigure, stop };
    struct Call {
        Kind kind;
        std::int64_t fps = 0;
        bool showsCursor = false;
        bool audio = false;
        Size maxPixels;
        std::optional<std::uint32_t> displayID;
    };

    explicit FakeMediaSource(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}
    ~FakeMediaSource() override;

    // While running, these pictures in turn, `perSecond` a second.
    void play(std::vector<std::shared_ptr<const PixelBuffer>> pictures, double perSecond);
    // Starts wait for completeStart() while held.
    void holdStarts(bool hold = true);
    // Completes the oldest held start, with a failure when one is given.
    void completeStart(std::optional<CaptureError> failure = std::nullopt);
    // Every start fails with `failure` from now on (none: they succeed).
    void failStarts(std::optional<CaptureError> failure);

    // A picture, as the capture would deliver it now.
    void deliver(std::shared_ptr<const PixelBuffer> picture, std::int64_t timeMicros);
    void deliver(PcmBuffer sound);
    void setDisplayBounds(Rect bounds);
    // Capture ends by itself, as when the display goes away.
    void stopByItself(std::optional<CaptureError> error);

    std::vector<Call> calls() const;
    // How often the owner said the displays changed.
    std::size_t displaysChanges() const;
    std::size_t count(Kind kind) const;
    bool isRunning() const;
    // An operation began while another had not finished, or a start found
    // the source running: the owner broke the calling order.
    bool misused() const;

    void setOnVideo(VideoHandler handler) override;
    void setOnAudio(AudioHandler handler) override;
    void setOnStopped(StoppedHandler handler) override;
    std::optional<std::uint32_t> displayID() const override;
    void setDisplayID(std::optional<std::uint32_t> displayID) override;
    Rect displayBounds() const override;
    void start(std::int64_t fps, bool showsCursor, bool audio, Size maxPixels, StartDone done) override;
    void reconfigure(std::int64_t fps, bool showsCursor, Size maxPixels, std::function<void()> done) override;
    void stop(std::function<void()> done) override;
    void displaysChanged() override;
    std::shared_ptr<const PixelBuffer> lastFrame() const override;
    bool showsLockScreen() const override;
    void setShowsLockScreen(bool shows) override;
    void excludeWindows(std::set<std::uint32_t>, std::function<void()> done) override;
    void displayPreviews(std::int64_t, std::function<void(std::vector<DisplayStill>)> done) override;

private:
    void begin(Call call);
    // The operation ends when its completion runs on the queue.
    void finish(std::function<void()> done, std::optional<bool> running);
    void finishStart(StartDone done, std::optional<CaptureError> failure);
    void playNext();

    std::shared_ptr<Queue> queue_;
    mutable std::mutex mutex_;
    VideoHandler onVideo_;
    AudioHandler onAudio_;
    StoppedHandler onStopped_;
    std::optional<std::uint32_t> displayID_;
    Rect bounds_{0, 0, 1440, 900};
    std::shared_ptr<const PixelBuffer> lastFrame_;
    bool showsLockScreen_ = false;
    bool holdStarts_ = false;
    std::deque<StartDone> heldStarts_;
    std::optional<CaptureError> startFailure_;
    std::vector<Call> calls_;
    bool running_ = false;
    bool busy_ = false;
    bool misused_ = false;
    std::size_t displaysChanges_ = 0;
    std::vector<std::shared_ptr<const PixelBuffer>> playlist_;
    double perSecond_ = 0;
    std::size_t played_ = 0;
    TimerHandle player_;
};

}  // namespace vel
