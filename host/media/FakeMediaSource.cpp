/*
 * Stands in for a real capture: its user scripts start results and pictures, and reads back the
 * calls made to it. start(), reconfigure() and stop() are recorded by begin() and answered later
 * on the queue through finish(); beginning one while another is unanswered is remembered as
 * misuse. One mutex guards the shared state, and handlers and completions run after it is
 * released, so they can call back into the source.
 */
#include "host/media/FakeMediaSource.hpp"

#include "kit/media/VelClock.hpp"

#include <algorithm>

namespace vel {

FakeMediaSource::~FakeMediaSource() { player_.cancel(); }

// The timer is made when a start succeeds, so a new rate waits for the next start. A timer already
// running takes pictures from the new list at its next tick.
void FakeMediaSource::play(std::vector<std::shared_ptr<const PixelBuffer>> pictures, double perSecond) {
    std::lock_guard lock(mutex_);
    playlist_ = std::move(pictures);
    perSecond_ = perSecond;
}

void FakeMediaSource::holdStarts(bool hold) {
    std::lock_guard lock(mutex_);
    holdStarts_ = hold;
}

// Answers the oldest held start; with none held it does nothing. The argument alone decides the
// result here, not the failure set through failStarts().
void FakeMediaSource::completeStart(std::optional<CaptureError> failure) {
    StartDone done;
    {
        std::lock_guard lock(mutex_);
        if (heldStarts_.empty()) return;
        done = std::move(heldStarts_.front());
        heldStarts_.pop_front();
    }
    finishStart(std::move(done), std::move(failure));
}

// Stays in force for later starts that are not held, until it is set to none.
void FakeMediaSource::failStarts(std::optional<CaptureError> failure) {
    std::lock_guard lock(mutex_);
    startFailure_ = std::move(failure);
}

// Works whether or not the source is running, and calls the handler on the caller's thread. The
// picture is kept as the last frame even when no handler is set.
void FakeMediaSource::deliver(std::shared_ptr<const PixelBuffer> picture, std::int64_t timeMicros) {
    VideoHandler handler;
    {
        std::lock_guard lock(mutex_);
        lastFrame_ = picture;
        handler = onVideo_;
    }
    if (handler) handler(std::move(picture), timeMicros);
}

void FakeMediaSource::deliver(PcmBuffer sound) {
    AudioHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = onAudio_;
    }
    if (handler) handler(std::move(sound));
}

void FakeMediaSource::stopByItself(std::optional<CaptureError> error) {
    StoppedHandler handler;
    {
        std::lock_guard lock(mutex_);
        // The timer is left alone here, but playNext() sends nothing while this is false.
        running_ = false;
        handler = onStopped_;
    }
    if (handler) handler(std::move(error));
}

void FakeMediaSource::setOnStopped(StoppedHandler handler) {
    std::lock_guard lock(mutex_);
    onStopped_ = std::move(handler);
}

void FakeMediaSource::setDisplayBounds(Rect bounds) {
    std::lock_guard lock(mutex_);
    bounds_ = bounds;
}

std::vector<FakeMediaSource::Call> FakeMediaSource::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeMediaSource::displaysChanged() {
    std::lock_guard lock(mutex_);
    ++displaysChanges_;
}

std::size_t FakeMediaSource::displaysChanges() const {
    std::lock_guard lock(mutex_);
    return displaysChanges_;
}

std::size_t FakeMediaSource::count(Kind kind) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [kind](const Call& c) { return c.kind == kind; }));
}

bool FakeMediaSource::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool FakeMediaSource::misused() const {
    std::lock_guard lock(mutex_);
    return misused_;
}

void FakeMediaSource::setOnVideo(VideoHandler handler) {
    std::lock_guard lock(mutex_);
    onVideo_ = std::move(handler);
}

void FakeMediaSource::setOnAudio(AudioHandler handler) {
    std::lock_guard lock(mutex_);
    onAudio_ = std::move(handler);
}

std::optional<std::uint32_t> FakeMediaSource::displayID() const {
    std::lock_guard lock(mutex_);
    return displayID_;
}

void FakeMediaSource::setDisplayID(std::optional<std::uint32_t> displayID) {
    std::lock_guard lock(mutex_);
    displayID_ = displayID;
}

Rect FakeMediaSource::displayBounds() const {
    std::lock_guard lock(mutex_);
    return bounds_;
}

void FakeMediaSource::start(std::int64_t fps, bool showsCursor, bool audio, Size maxPixels, StartDone done) {
    std::optional<CaptureError> failure;
    {
        std::lock_guard lock(mutex_);
        begin({Kind::start, fps, showsCursor, audio, maxPixels, displayID_});
        // A start that has been answered with success must be followed by a stop before the next
        // one.
        if (running_) misused_ = true;
        if (holdStarts_) {
            // The source stays busy while a start is held, so a stop or reconfigure before
            // completeStart() counts as misuse.
            heldStarts_.push_back(std::move(done));
            return;
        }
        failure = startFailure_;
    }
    finishStart(std::move(done), std::move(failure));
}

void FakeMediaSource::reconfigure(std::int64_t fps, bool showsCursor, Size maxPixels, std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        // Sound is recorded as false because a reconfigure carries no such setting.
        begin({Kind::reconfigure, fps, showsCursor, false, maxPixels, displayID_});
    }
    finish(std::move(done), std::nullopt);
}

void FakeMediaSource::stop(std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        begin({Kind::stop, 0, false, false, {}, displayID_});
        // Cleared at once rather than with the answer, so a tick that comes between the two finds
        // the source stopped.
        running_ = false;
        player_.cancel();
    }
    finish(std::move(done), std::nullopt);
}

std::shared_ptr<const PixelBuffer> FakeMediaSource::lastFrame() const {
    std::lock_guard lock(mutex_);
    return lastFrame_;
}

bool FakeMediaSource::showsLockScreen() const {
    std::lock_guard lock(mutex_);
    return showsLockScreen_;
}

void FakeMediaSource::setShowsLockScreen(bool shows) {
    std::lock_guard lock(mutex_);
    showsLockScreen_ = shows;
}

void FakeMediaSource::excludeWindows(std::set<std::uint32_t>, std::function<void()> done) {
    // Goes around begin() and finish(), so it is not recorded and may overlap a start or stop
    // without counting as misuse.
    queue_->async(std::move(done));
}

void FakeMediaSource::displayPreviews(std::int64_t, std::function<void(std::vector<DisplayStill>)> done) {
    queue_->async([done = std::move(done)] { done({}); });
}

// The caller must already hold the mutex, which is not taken here.
void FakeMediaSource::begin(Call call) {
    if (busy_) misused_ = true;
    busy_ = true;
    calls_.push_back(std::move(call));
}

// Posts the answer, holding a reference so the source outlives it. A value in running becomes the
// new state; none leaves it as it was, as reconfigure() and stop() need.
void FakeMediaSource::finish(std::function<void()> done, std::optional<bool> running) {
    queue_->async([self = shared_from_this(), done = std::move(done), running] {
        {
            std::lock_guard lock(self->mutex_);
            // Cleared before the completion runs, so that it can make the next call without being
            // marked as misuse.
            self->busy_ = false;
            if (running) self->running_ = *running;
            if (running == true && !self->playlist_.empty() && self->perSecond_ > 0) {
                std::weak_ptr<FakeMediaSource> weak = self;
                self->player_.cancel();
                // A rate of 4 per second gives a tick each 0.25 seconds, the first without delay.
                // The weak reference keeps the timer, which the source holds, from keeping the
                // source alive.
                self->player_ = self->queue_->every(Duration::zero(), seconds(1 / self->perSecond_), [weak] {
                    if (auto source = weak.lock()) source->playNext();
                });
            }
        }
        if (done) done();
    });
}

void FakeMediaSource::finishStart(StartDone done, std::optional<CaptureError> failure) {
    const bool started = !failure;
    // Wraps the start's completion so finish() can treat it like the others; the source counts as
    // running only if there was no failure.
    finish([done = std::move(done), failure = std::move(failure)] { done(failure); }, started);
}

void FakeMediaSource::playNext() {
    std::shared_ptr<const PixelBuffer> picture;
    {
        std::lock_guard lock(mutex_);
        if (!running_ || playlist_.empty()) return;
        // The remainder wraps around the list: three pictures play as 0, 1, 2, 0. A new start does
        // not reset the count, so play goes on from where it was.
        picture = playlist_[played_++ % playlist_.size()];
    }
    // Called after the lock is released because deliver() takes the same mutex.
    deliver(std::move(picture), static_cast<std::int64_t>(VelClock::nowMicros()));
}

}  // namespace vel
