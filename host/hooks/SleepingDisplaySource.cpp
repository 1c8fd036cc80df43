/*
 * Wraps a media source and answers a set number of capture starts itself before letting the rest
 * through. Handlers and display settings go straight to the source inside, so pictures, sound and
 * stop reports reach the caller from there without passing through this object. The one state of
 * its own is the countdown, which start() alone changes; it has no lock, so two starts must not
 * overlap.
 */
#include "host/hooks/SleepingDisplaySource.hpp"

namespace vel {

SleepingDisplaySource::SleepingDisplaySource(std::shared_ptr<MediaSource> inner, std::int64_t asleepStarts)
    : inner_(std::move(inner)), asleepLeft_(asleepStarts) {}

void SleepingDisplaySource::setOnVideo(VideoHandler handler) { inner_->setOnVideo(std::move(handler)); }
void SleepingDisplaySource::setOnAudio(AudioHandler handler) { inner_->setOnAudio(std::move(handler)); }
void SleepingDisplaySource::setOnStopped(StoppedHandler handler) { inner_->setOnStopped(std::move(handler)); }
std::optional<std::uint32_t> SleepingDisplaySource::displayID() const { return inner_->displayID(); }
void SleepingDisplaySource::setDisplayID(std::optional<std::uint32_t> displayID) { inner_->setDisplayID(displayID); }
Rect SleepingDisplaySource::displayBounds() const { return inner_->displayBounds(); }

void SleepingDisplaySource::start(std::int64_t fps, bool showsCursor, bool audio, Size maxPixels, StartDone done) {
    // With a count of 2, the first two calls take it to 1 and then 0 and fail; the third goes on.
    // Zero or less turns nothing away.
    if (asleepLeft_ > 0) {
        --asleepLeft_;
        // Runs on the caller's stack, before start() returns.
        done(CaptureError::noDisplay());
        return;
    }
    inner_->start(fps, showsCursor, audio, maxPixels, std::move(done));
}

void SleepingDisplaySource::reconfigure(std::int64_t fps, bool showsCursor, Size maxPixels,
                                        std::function<void()> done) {
    inner_->reconfigure(fps, showsCursor, maxPixels, std::move(done));
}
void SleepingDisplaySource::stop(std::function<void()> done) { inner_->stop(std::move(done)); }
void SleepingDisplaySource::displaysChanged() { inner_->displaysChanged(); }
std::shared_ptr<const PixelBuffer> SleepingDisplaySource::lastFrame() const { return inner_->lastFrame(); }
bool SleepingDisplaySource::showsLockScreen() const { return inner_->showsLockScreen(); }
void SleepingDisplaySource::setShowsLockScreen(bool shows) { inner_->setShowsLockScreen(shows); }
void SleepingDisplaySource::excludeWindows(std::set<std::uint32_t> windowIDs, std::function<void()> done) {
    inner_->excludeWindows(std::move(windowIDs), std::move(done));
}
void SleepingDisplaySource::displayPreviews(std::int64_t pixels,
                                            std::function<void(std::vector<DisplayStill>)> done) {
    inner_->displayPreviews(pixels, std::move(done));
}

}  // namespace vel
