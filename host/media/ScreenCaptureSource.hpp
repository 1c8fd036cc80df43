#pragma once

#include "host/media/MediaSource.hpp"
#include "kit/base/SerialQueue.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vel {

// The desktop of this X11 session as a media source: one RandR monitor,
// scaled to captureOutputSize into pooled NV12 pictures, or every monitor
// composited into one BGRA picture of the whole desktop (only the damaged
// displays are grabbed again), with the pointer
// drawn in when asked, and the sound of the default output from PulseAudio.
//
// Nothing polls: root damage, pointer-shape changes and (while the pointer
// is drawn) raw pointer motion wake the capture queue, and a timer only
// spaces grabs to the frame rate. A still screen sends nothing after a few
// refresh pictures (the last one again, so the encoder can sharpen it).
// Windows in the exclusion set are left out by composing the picture from
// the other top-level windows. While the lock screen is shown, live
// pictures are withheld and a still of the shared display (the main one in
// all-displays mode) comes at most ten times a second instead.
//
// X work runs on the source's queue "velmora.capture.video", on a connection
// of its own; `onVideo` and `onStopped` are called there. Sound arrives on
// PulseAudio's thread "velmora.capture.audio", where `onAudio` is called.
// When the displays change, the running capture follows them at once. When
// the X server goes away, `onStopped` is told once ("X display connection
// lost") and the source is stopped; the next start tries again. A grab the
// server refuses, when reading the displays again does not explain it,
// stops the source the same way, with the reason.
class ScreenCaptureSource final : public MediaSource, public std::enable_shared_from_this<ScreenCaptureSource> {
public:
    static constexpr double largestSide = 4096;

    struct Options {
        std::optional<std::string> display;  // none: $DISPLAY
    };

    static std::shared_ptr<ScreenCaptureSource> make(std::optional<std::uint32_t> displayID = std::nullopt,
                                                     Options options = {});
    ~ScreenCaptureSource() override;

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

    // A still of `area` (screen pixels; an empty one means the chosen
    // monitor, the main one while every display is shared) as a BGRA picture of `size` (zero: the area's size), with the
    // pointer when asked and without the excluded windows. Works whether or
    // not the source runs; none when nothing can be read. `done` runs on the
    // source's queue.
    struct ScreenshotRequest {
        Rect area;
        Size size;
        bool showsCursor = false;
        // With a zero `size`: the area's size bounded as captured pictures are.
        std::optional<Size> maxPixels;
    };
    void screenshot(ScreenshotRequest request, std::function<void(std::shared_ptr<const PixelBuffer>)> done);

    struct Capture;

private:
    ScreenCaptureSource(std::optional<std::uint32_t> displayID, Options options);

    void deliver(std::shared_ptr<const PixelBuffer> picture);
    void reportStopped(const CaptureError& error);
    std::set<std::uint32_t> excludedIDs() const;

    const Options options_;
    std::shared_ptr<SerialQueue> queue_;

    // Read from the owner's threads as well as the queues.
    mutable std::mutex mutex_;
    VideoHandler onVideo_;
    AudioHandler onAudio_;
    StoppedHandler onStopped_;
    std::optional<std::uint32_t> displayID_;
    Rect displayBounds_;
    std::shared_ptr<const PixelBuffer> lastFrame_;
    bool showsLockScreen_ = false;
    std::set<std::uint32_t> excludedIDs_;

    // On the queue only.
    std::unique_ptr<Capture> capture_;
};

}  // namespace vel
