/*
 * Start, reconfigure and stop share one path: begin records the call and marks the source busy,
 * and finish queues a completion that clears the mark and then tells the caller. A held start
 * pauses between the two until completeStart is called. One mutex guards the state, and handlers
 * and completions are called with it released, so they may call back into the source.
 */
#pragma once

// A media source for engine tests: it records every operation the engine
// asks of it, finishes them on its queue (or when the test says so), and
// hands the engine pictures and sound the test gives it.

#include "host/media/MediaSource.hpp"
#include "kit/base/Queue.hpp"

#include <algorithm>
#include <deque>
#include <mutex>

namespace vel::testing {

// Has to be owned by a shared_ptr, because finish calls shared_from_this.
class FakeMediaSource final : public MediaSource, public std::enable_shared_from_this<FakeMediaSource> {
public:
    enum class Kind { start, reconfigure, stop };
    // What one call was given. Fields that an operation has no argument for keep false or zero,
    // and displayID is the one set at the moment of the call.
    struct Call {
        Kind kind;
        std::int64_t fps = 0;
        bool showsCursor = false;
        bool audio = false;
        Size maxPixels;
        std::optional<std::uint32_t> displayID;
    };

    explicit FakeMediaSource(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    // Starts wait for completeStart() while held.
    void holdStarts(bool hold = true) {
        // Lifting the hold affects later starts only; those already held still need completeStart.
        std::lock_guard lock(mutex_);
        holdStarts_ = hold;
    }
    // Completes the oldest held start, with a failure when one is given.
    void completeStart(std::optional<CaptureError> failure = std::nullopt) {
        StartDone done;
        {
            std::lock_guard lock(mutex_);
            // With nothing held this does nothing, so a test has to know that the start has been
            // asked for before it completes it.
            if (heldStarts_.empty()) return;
            done = std::move(heldStarts_.front());
            heldStarts_.pop_front();
        }
        // The result given here decides; a failure set through failStarts is not consulted for a
        // held start.
        finishStart(std::move(done), std::move(failure));
    }
    // Every start fails with `failure` from now on (none: they succeed).
    void failStarts(std::optional<CaptureError> failure) {
        std::lock_guard lock(mutex_);
        startFailure_ = std::move(failure);
    }

    // A picture, as the capture would deliver it now.
    void deliver(std::shared_ptr<const PixelBuffer> picture, std::int64_t timeMicros) {
        VideoHandler handler;
        {
            std::lock_guard lock(mutex_);
            // Kept even when no handler is set, so lastFrame() answers either way.
            lastFrame_ = picture;
            // Copied under the lock and called after it: a handler that asks for lastFrame() would
            // otherwise lock the same mutex twice. It runs on the thread that delivers, not on the
            // queue.
            handler = onVideo_;
        }
        if (handler) handler(std::move(picture), timeMicros);
    }
    void deliver(PcmBuffer sound) {
        AudioHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = onAudio_;
        }
        if (handler) handler(std::move(sound));
    }
    // Capture ends by itself, as when the display goes away.
    void stopByItself(std::optional<CaptureError> error) {
        StoppedHandler handler;
        {
            std::lock_guard lock(mutex_);
            // Cleared before the handler runs, so a handler that starts the source again does not
            // count as misuse.
            running_ = false;
            handler = onStopped_;
        }
        if (handler) handler(std::move(error));
    }
    void setDisplayBounds(Rect bounds) {
        std::lock_guard lock(mutex_);
        bounds_ = bounds;
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t count(Kind kind) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(
            std::count_if(calls_.begin(), calls_.end(), [kind](const Call& c) { return c.kind == kind; }));
    }
    bool isRunning() const {
        std::lock_guard lock(mutex_);
        return running_;
    }
    // An operation began while another had not finished, or a start found
    // the source running: the owner broke the calling order.
    bool misused() const {
        // Once set, the flag stays set, so one check at the end of a test covers the whole run.
        std::lock_guard lock(mutex_);
        return misused_;
    }

    void setOnVideo(VideoHandler handler) override {
        std::lock_guard lock(mutex_);
        onVideo_ = std::move(handler);
    }
    void setOnAudio(AudioHandler handler) override {
        std::lock_guard lock(mutex_);
        onAudio_ = std::move(handler);
    }
    void setOnStopped(StoppedHandler handler) override {
        std::lock_guard lock(mutex_);
        onStopped_ = std::move(handler);
    }
    std::optional<std::uint32_t> displayID() const override {
        std::lock_guard lock(mutex_);
        return displayID_;
    }
    void setDisplayID(std::optional<std::uint32_t> displayID) override {
        std::lock_guard lock(mutex_);
        displayID_ = displayID;
    }
    Rect displayBounds() const override {
        std::lock_guard lock(mutex_);
        return bounds_;
    }
    void start(std::int64_t fps, bool showsCursor, bool audio, Size maxPixels, StartDone done) override {
        std::optional<CaptureError> failure;
        {
            std::lock_guard lock(mutex_);
            begin({Kind::start, fps, showsCursor, audio, maxPixels, displayID_});
            // running_ turns true only when a start has succeeded. A second start before that is
            // caught by busy_ in begin instead.
            if (running_) misused_ = true;
            if (holdStarts_) {
                // busy_ stays set while the start is held, so any operation begun before its
                // completion counts as misuse.
                heldStarts_.push_back(std::move(done));
                return;
            }
            failure = startFailure_;
        }
        finishStart(std::move(done), std::move(failure));
    }
    void reconfigure(std::int64_t fps, bool showsCursor, Size maxPixels, std::function<void()> done) override {
        {
            std::lock_guard lock(mutex_);
            begin({Kind::reconfigure, fps, showsCursor, false, maxPixels, displayID_});
        }
        // No value for `running` means that the completion leaves running_ as it is.
        finish(std::move(done), std::nullopt);
    }
    void stop(std::function<void()> done) override {
        {
            std::lock_guard lock(mutex_);
            begin({Kind::stop, 0, false, false, {}, displayID_});
            // The source counts as stopped from the call on, while busy_ lasts until the
            // completion; a start in between is still misuse.
            running_ = false;
        }
        finish(std::move(done), std::nullopt);
    }
    std::shared_ptr<const PixelBuffer> lastFrame() const override {
        std::lock_guard lock(mutex_);
        return lastFrame_;
    }
    bool showsLockScreen() const override {
        std::lock_guard lock(mutex_);
        return showsLockScreen_;
    }
    void setShowsLockScreen(bool shows) override {
        std::lock_guard lock(mutex_);
        showsLockScreen_ = shows;
    }
    // Goes round begin and finish: the call is not recorded and may overlap another operation.
    void excludeWindows(std::set<std::uint32_t>, std::function<void()> done) override { queue_->async(std::move(done)); }
    void displayPreviews(std::int64_t, std::function<void(std::vector<DisplayPreview>)> done) override {
        // Answers with an empty list, on the queue like the other completions.
        queue_->async([done = std::move(done)] { done({}); });
    }

private:
    // The caller holds mutex_, as this does not lock it. A call that breaks the order is recorded
    // all the same.
    void begin(Call call) {
        if (busy_) misused_ = true;
        busy_ = true;
        calls_.push_back(std::move(call));
    }
    // The operation ends when its completion runs on the queue.
    void finish(std::function<void()> done, std::optional<bool> running) {
        // The captured `self` keeps the source alive until the completion has run, even if its
        // owner has let go.
        queue_->async([self = shared_from_this(), done = std::move(done), running] {
            {
                std::lock_guard lock(self->mutex_);
                // Cleared before `done` is called, so that `done` may begin the next operation.
                self->busy_ = false;
                if (running) self->running_ = *running;
            }
            if (done) done();
        });
    }
    void finishStart(StartDone done, std::optional<CaptureError> failure) {
        // A start with a failure completes with running_ false, and `done` receives the failure;
        // on success it receives none.
        const bool started = !failure;
        finish([done = std::move(done), failure = std::move(failure)] { done(failure); }, started);
    }

    std::shared_ptr<Queue> queue_;
    mutable std::mutex mutex_;
    VideoHandler onVideo_;
    AudioHandler onAudio_;
    StoppedHandler onStopped_;
    std::optional<std::uint32_t> displayID_;
    // The answer of displayBounds() until a test sets another.
    Rect bounds_{0, 0, 1440, 900};
    std::shared_ptr<const PixelBuffer> lastFrame_;
    bool showsLockScreen_ = false;
    bool holdStarts_ = false;
    // Oldest first: start adds at the back and completeStart takes from the front.
    std::deque<StartDone> heldStarts_;
    std::optional<CaptureError> startFailure_;
    std::vector<Call> calls_;
    bool running_ = false;
    // True from begin until the queued completion runs.
    bool busy_ = false;
    bool misused_ = false;
};

}  // namespace vel::testing
