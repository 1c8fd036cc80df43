#pragma once

#include "host/media/MediaSource.hpp"
#include "platform/audio/SoundCapture.hpp"
#include "platform/capture/ScreenCapture.hpp"
#include "platform/capture/Screenshots.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vel {

// The desktop as a media source: the pictures of a screen capture, the
// sound of a sound capture while the pictures run, and stills on request.
// The standard one is this X11 session's screen (X11ScreenCapture) with the
// sound of the default output from PulseAudio.
//
// Pictures, `done` and `onStopped` come on the screen capture's queue;
// sound arrives on the sound capture's thread, where `onAudio` is called.
// The sound starts with a start that asked for it and ends with the
// pictures, also when the capture ends by itself; a computer without sound
// is told once in the log and the pictures go on.
class ScreenCaptureSource final : public MediaSource, public std::enable_shared_from_this<ScreenCaptureSource> {
public:
    using ScreenshotRequest = Screenshots::Request;

    struct Options {
        std::optional<std::string> display;  // none: $DISPLAY
    };

    // This X11 session's screen and PulseAudio's sound.
    static std::shared_ptr<ScreenCaptureSource> make(std::optional<std::uint32_t> displayID = std::nullopt,
                                                     Options options = {});
    static std::shared_ptr<ScreenCaptureSource> make(std::shared_ptr<ScreenCapture> screen,
                                                     std::shared_ptr<Screenshots> stills,
                                                     SoundCapture::Factory makeSound);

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
    void excludeWindows(std::set<std::uint32_t> windowIDs, std::function<void()> done) override;
    void displayPreviews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) override;

    // A still, whether or not the source runs; see Screenshots.
    void screenshot(ScreenshotRequest request, std::function<void(std::shared_ptr<const PixelBuffer>)> done);

    // What a capture's result means to the streaming session.
    static CaptureError captureError(const CaptureResult& result);

private:
    ScreenCaptureSource(std::shared_ptr<ScreenCapture> screen, std::shared_ptr<Screenshots> stills,
                        SoundCapture::Factory makeSound);
    void startSound();
    void ended(const CaptureResult& result);

    const std::shared_ptr<ScreenCapture> screen_;
    const std::shared_ptr<Screenshots> stills_;
    const SoundCapture::Factory makeSound_;

    // Read from the owner's threads as well as the capture's.
    mutable std::mutex mutex_;
    AudioHandler onAudio_;
    StoppedHandler onStopped_;
    std::atomic<bool> toldNoSound_ = false;

    // On the screen capture's queue only.
    std::unique_ptr<SoundCapture> sound_;
};

}  // namespace vel
