/*
 * Answers each asynchronous request at once, before the call returns: start reports the stored
 * reason as a capture error, the others report plain completion. An empty callback is skipped. The
 * remembered display and lock-screen settings share one mutex, and no callback runs while it is
 * held.
 */
#include "host/media/UnavailableScreenCapture.hpp"

namespace vel {

std::optional<std::uint32_t> UnavailableScreenCapture::displayID() const {
    std::lock_guard lock(mutex_);
    return displayID_;
}

void UnavailableScreenCapture::setDisplayID(std::optional<std::uint32_t> displayID) {
    std::lock_guard lock(mutex_);
    displayID_ = displayID;
}

void UnavailableScreenCapture::start(std::int64_t, bool, bool, Size, StartDone done) {
    if (done) done(CaptureError(CaptureError::Code::capture, reason_));
}

void UnavailableScreenCapture::reconfigure(std::int64_t, bool, Size, std::function<void()> done) {
    if (done) done();
}

void UnavailableScreenCapture::stop(std::function<void()> done) {
    if (done) done();
}

bool UnavailableScreenCapture::showsLockScreen() const {
    std::lock_guard lock(mutex_);
    return showsLockScreen_;
}

void UnavailableScreenCapture::setShowsLockScreen(bool shows) {
    std::lock_guard lock(mutex_);
    showsLockScreen_ = shows;
}

void UnavailableScreenCapture::excludeWindows(std::set<std::uint32_t>, std::function<void()> done) {
    if (done) done();
}

void UnavailableScreenCapture::displayPreviews(std::int64_t, std::function<void(std::vector<DisplayStill>)> done) {
    // The list is empty because there is no display to take a still from.
    if (done) done({});
}

}  // namespace vel
