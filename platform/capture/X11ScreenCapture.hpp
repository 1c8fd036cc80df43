#pragma once

#include "kit/base/SerialQueue.hpp"
#include "platform/capture/ScreenCapture.hpp"
#include "platform/capture/Screenshots.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vel {

// The desktop of this X11 session as a screen capture: one RandR monitor,
// scaled to captureOutputSize into pooled NV12 pictures, or every monitor
// composited into one BGRA picture of the whole desktop (only the damaged
// displays are grabbed again), with the pointer drawn in when asked; and
// stills of it on request.
//
// Nothing polls: root damage, pointer-shape changes and (while the pointer
// is drawn) raw pointer motion wake the capture queue, and a timer only
// spaces grabs to the frame rate (GrabPacing). A still screen sends nothing
// after a few refresh pictures (RefreshLadder: the last one again, so the
// encoder can sharpen it). Windows in the exclusion set are left out by
// composing the picture from the other top-level windows. While the lock
// screen is shown, live pictures are withheld and a still of the shared
// display (the main one in all-displays mode) comes at most ten times a
// second instead.
//
// Captures and stills share one object because they share the running
// capture's connection and its set of left-out windows; while capture is
// stopped a still opens a short connection of its own.
//
// All X work runs on the queue "velmora.capture.video", on a connection of
// its own; the handlers and every `done` are called there. When the displays
// change, the running capture follows them at once. When the X server goes
// away, `onEnded` is told once (reinit) and the capture is stopped; the next
// start tries again. A grab the server refuses, when reading the displays
// again does not explain it, ends the capture the same way (error, with the
// reason).
class X11ScreenCapture final : public ScreenCapture,
                               public Screenshots,
                               public std::enable_shared_from_this<X11ScreenCapture> {
public:
    using Request = ScreenCapture::Request;
    using StillRequest = Screenshots::Request;

    struct Options {
        std::optional<std::string> display;  // none: $DISPLAY
    };

    static std::shared_ptr<X11ScreenCapture> make(std::optional<std::uint32_t> displayID = std::nullopt,
                                                  Options options = {});
    ~X11ScreenCapture() override;

    void setOnPicture(PictureHandler handler) override;
    void setOnEnded(EndedHandler handler) override;
    std::optional<std::uint32_t> displayID() const override;
    void setDisplayID(std::optional<std::uint32_t> displayID) override;
    Rect displayBounds() const override;
    void start(Request request, std::function<void(CaptureResult)> done) override;
    void reconfigure(Request request, std::function<void()> done) override;
    void stop(std::function<void()> done) override;
    void displaysChanged() override;
    std::shared_ptr<const PixelBuffer> lastPicture() const override;
    bool showsLockScreen() const override;
    void setShowsLockScreen(bool shows) override;
    void excludeWindows(std::set<std::uint32_t> windowIDs, std::function<void()> done) override;

    void screenshot(StillRequest request,
                    std::function<void(std::shared_ptr<const PixelBuffer>)> done) override;
    void displayPreviews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) override;

    struct Work;

private:
    X11ScreenCapture(std::optional<std::uint32_t> displayID, Options options);

    void deliver(std::shared_ptr<const PixelBuffer> picture);
    void reportEnded(const CaptureResult& result);
    std::set<std::uint32_t> excludedIDs() const;
    void setDisplayBounds(const Rect& bounds);

    const Options options_;
    std::shared_ptr<SerialQueue> queue_;

    // Read from the owner's threads as well as the queue.
    mutable std::mutex mutex_;
    PictureHandler onPicture_;
    EndedHandler onEnded_;
    std::optional<std::uint32_t> displayID_;
    Rect displayBounds_;
    std::shared_ptr<const PixelBuffer> lastPicture_;
    bool showsLockScreen_ = false;
    std::set<std::uint32_t> excludedIDs_;

    // On the queue only.
    std::unique_ptr<Work> work_;
};

}  // namespace vel
