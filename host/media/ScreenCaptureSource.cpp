/*
 * Joins a screen capture, a maker of stills and a sound capture into one media source. Most calls
 * go straight on to the screen capture; the sound capture is made and dropped inside that
 * capture's completions, so the sound follows the pictures. The audio and stopped handlers are
 * kept here under the mutex, and are copied out and called without it. Callbacks that stay
 * registered hold the source weakly, while the completions of start and stop keep it alive until
 * they have run.
 */
#include "host/media/ScreenCaptureSource.hpp"

#include "kit/base/Log.hpp"
#include "platform/audio/PulseAudioCapture.hpp"
#include "platform/capture/X11ScreenCapture.hpp"

namespace vel {

std::shared_ptr<ScreenCaptureSource> ScreenCaptureSource::make(std::optional<std::uint32_t> displayID, Options options) {
    auto screen = X11ScreenCapture::make(displayID, {std::move(options.display)});
    // The X11 capture is passed twice because it serves both as the screen and as the maker of
    // stills. The factory runs for each successful start with sound, so each gets a new PulseAudio
    // capture.
    return make(screen, screen, [](SoundCapture::SoundHandler onSound, SoundCapture::FailureHandler onFailure) {
        return std::make_unique<PulseAudioCapture>(std::move(onSound), std::move(onFailure));
    });
}

std::shared_ptr<ScreenCaptureSource> ScreenCaptureSource::make(std::shared_ptr<ScreenCapture> screen,
                                                               std::shared_ptr<Screenshots> stills,
                                                               SoundCapture::Factory makeSound) {
    auto source = std::shared_ptr<ScreenCaptureSource>(
        new ScreenCaptureSource(std::move(screen), std::move(stills), std::move(makeSound)));
    // Set here and not in the constructor, where weak_from_this() would still be empty. The source
    // owns the screen capture, which holds this callback, so a strong reference would be a cycle
    // that keeps both alive.
    source->screen_->setOnEnded([weak = source->weak_from_this()](const CaptureResult& result) {
        if (auto self = weak.lock()) self->ended(result);
    });
    return source;
}

ScreenCaptureSource::ScreenCaptureSource(std::shared_ptr<ScreenCapture> screen, std::shared_ptr<Screenshots> stills,
                                         SoundCapture::Factory makeSound)
    : screen_(std::move(screen)), stills_(std::move(stills)), makeSound_(std::move(makeSound)) {}

// Only waitForDisplay is told apart. Any other status becomes Code::capture with the result's own
// reason as the description.
CaptureError ScreenCaptureSource::captureError(const CaptureResult& result) {
    if (result.status == CaptureStatus::waitForDisplay) return CaptureError::noDisplay();
    return CaptureError(CaptureError::Code::capture, result.reason);
}

// The screen capture keeps this handler itself, so pictures do not pass through this class and the
// mutex is not needed.
void ScreenCaptureSource::setOnVideo(VideoHandler handler) { screen_->setOnPicture(std::move(handler)); }

void ScreenCaptureSource::setOnAudio(AudioHandler handler) {
    std::lock_guard lock(mutex_);
    onAudio_ = std::move(handler);
}

void ScreenCaptureSource::setOnStopped(StoppedHandler handler) {
    std::lock_guard lock(mutex_);
    onStopped_ = std::move(handler);
}

std::optional<std::uint32_t> ScreenCaptureSource::displayID() const { return screen_->displayID(); }

void ScreenCaptureSource::setDisplayID(std::optional<std::uint32_t> displayID) { screen_->setDisplayID(displayID); }

Rect ScreenCaptureSource::displayBounds() const { return screen_->displayBounds(); }

void ScreenCaptureSource::start(std::int64_t fps, bool showsCursor, bool audio, Size maxPixels, StartDone done) {
    screen_->start({fps, showsCursor, maxPixels},
                   [self = shared_from_this(), audio, done = std::move(done)](const CaptureResult& result) {
                       // A start begins the sound afresh, or ends it when the pictures failed.
                       self->sound_.reset();
                       std::optional<CaptureError> failure;
                       if (result.succeeded()) {
                           // The sound capture is made before `done` runs, so it already exists
                           // when the caller hears that the start succeeded.
                           if (audio) self->startSound();
                       } else {
                           failure = captureError(result);
                       }
                       if (done) done(std::move(failure));
                   });
}

void ScreenCaptureSource::reconfigure(std::int64_t fps, bool showsCursor, Size maxPixels, std::function<void()> done) {
    // `sound_` is left alone, so a tone or silence chosen at start carries on through a change of
    // rate or size.
    screen_->reconfigure({fps, showsCursor, maxPixels}, std::move(done));
}

void ScreenCaptureSource::stop(std::function<void()> done) {
    screen_->stop([self = shared_from_this(), done = std::move(done)] {
        // Dropped before `done`, so the caller hears of the stop only once the sound capture is
        // gone. The reset happens in the completion because `sound_` belongs to the screen
        // capture's queue.
        self->sound_.reset();
        if (done) done();
    });
}

void ScreenCaptureSource::displaysChanged() { screen_->displaysChanged(); }

std::shared_ptr<const PixelBuffer> ScreenCaptureSource::lastFrame() const { return screen_->lastPicture(); }

bool ScreenCaptureSource::showsLockScreen() const { return screen_->showsLockScreen(); }

void ScreenCaptureSource::setShowsLockScreen(bool shows) { screen_->setShowsLockScreen(shows); }

void ScreenCaptureSource::excludeWindows(std::set<std::uint32_t> windowIDs, std::function<void()> done) {
    screen_->excludeWindows(std::move(windowIDs), std::move(done));
}

void ScreenCaptureSource::displayPreviews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) {
    stills_->displayPreviews(pixels, std::move(done));
}

void ScreenCaptureSource::screenshot(ScreenshotRequest request,
                                     std::function<void(std::shared_ptr<const PixelBuffer>)> done) {
    stills_->screenshot(std::move(request), std::move(done));
}

// Called from the completion of start, after the previous sound capture was dropped. Both
// callbacks hold the source weakly, because the source owns the object that keeps them.
void ScreenCaptureSource::startSound() {
    std::weak_ptr<ScreenCaptureSource> weak = weak_from_this();
    sound_ = makeSound_(
        [weak](PcmBuffer sound) {
            auto self = weak.lock();
            if (!self) return;
            AudioHandler handler;
            {
                std::lock_guard lock(self->mutex_);
                // Copied under the lock and called after it is released, so a handler may itself
                // call setOnAudio without a deadlock. A replaced handler can still receive the
                // block already on its way.
                handler = self->onAudio_;
            }
            if (handler) handler(std::move(sound));
        },
        [weak](const std::string& description) {
            auto self = weak.lock();
            // exchange returns the old value, so the first failure finds false and is logged, and
            // later ones return here. The flag is not cleared by a new start, which keeps the log
            // to one line for the life of the source.
            if (!self || self->toldNoSound_.exchange(true)) return;
            Log::engine("No sound from this computer: " + description + "; the picture goes on without it.");
        });
}

// Runs when the capture ends by itself. The sound goes first, then the owner is told; the handler
// gets an error whatever the result's status, since captureError returns one for each.
void ScreenCaptureSource::ended(const CaptureResult& result) {
    sound_.reset();
    StoppedHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = onStopped_;
    }
    if (handler) handler(captureError(result));
}

}  // namespace vel
