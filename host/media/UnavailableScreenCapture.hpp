#pragma once

#include "host/media/MediaSource.hpp"

#include <mutex>

namespace vel {

// The screen source of a computer whose screen this host cannot capture:
// every start fails with a plain "not available" error, so the engine's
// retries, its give-up text and the phone's permission state all behave as
// they do for a real capture that finds nothing. Reports on the caller's
// thread; it has no queue of its own.
class UnavailableScreenCapture final : public MediaSource {
public:
    explicit UnavailableScreenCapture(std::string reason) : reason_(std::move(reason)) {}

    void setOnVideo(VideoHandler) override {}
    void setOnAudio(AudioHandler) override {}
    std::optional<std::uint32_t> displayID() const override;
    void setDisplayID(std::optional<std::uint32_t> displayID) override;
    Rect displayBounds() const override { return {}; }
    void start(std::int64_t fps, bool showsCursor, bool audio, Size maxPixels, StartDone done) override;
    void reconfigure(std::int64_t, bool, Size, std::function<void()> done) override;
    void stop(std::function<void()> done) override;
    std::shared_ptr<const PixelBuffer> lastFrame() const override { return nullptr; }
    bool showsLockScreen() const override;
    void setShowsLockScreen(bool shows) override;
    void excludeWindows(std::set<std::uint32_t>, std::function<void()> done) override;
    void displayPreviews(std::int64_t, std::function<void(std::vector<DisplayStill>)> done) override;

private:
    const std::string reason_;
    mutable std::mutex mutex_;
    std::optional<std::uint32_t> displayID_;
    bool showsLockScreen_ = false;
};

}  // namespace vel
