#pragma once

#include "kit/base/Error.hpp"
#include "kit/base/Geometry.hpp"
#include "kit/media/PcmBuffer.hpp"
#include "kit/media/PixelBuffer.hpp"
#include "platform/capture/Screenshots.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vel {

// Why a capture could not start.
class CaptureError : public Error {
public:
    enum class Code { noDisplay = 1, capture };

    CaptureError(Code code, const std::string& description) : Error(description), code(code) {}
    static CaptureError noDisplay() { return CaptureError(Code::noDisplay, "No display to share"); }

    Code code;
};

// What produces the picture and the sound a streaming session sends: the
// screen capture, or the test pattern. The engine owns one for its whole
// life and drives it in this order: set the callbacks and the display, then
// start; reconfigure any number of times while running; stop. It never runs
// two of start, reconfigure and stop at once, and stops a running source
// before starting it again.
//
// The operations return at once and report through `done`, which runs on
// the source's own queue. Pictures and sound reach the callbacks on the
// source's queues too; the callbacks must return quickly (the engine hands
// a picture to its encoder, or hops to its own queue). Pictures come as BGRA
// or NV12; every consumer takes both. Presentation times are VelClock
// microseconds.
class MediaSource {
public:
    using VideoHandler = std::function<void(std::shared_ptr<const PixelBuffer> picture, std::int64_t presentationTimeMicros)>;
    using AudioHandler = std::function<void(PcmBuffer sound)>;
    using StartDone = std::function<void(std::optional<CaptureError> failure)>;
    using StoppedHandler = std::function<void(std::optional<CaptureError> error)>;

    virtual ~MediaSource() = default;

    // They stay set; the source never clears them.
    virtual void setOnVideo(VideoHandler handler) = 0;
    virtual void setOnAudio(AudioHandler handler) = 0;
    // Told when capture ended by itself, without stop (the screen went
    // away), on the source's queue. Sources that cannot end by themselves
    // never call it.
    virtual void setOnStopped(StoppedHandler) {}

    // None means the main display; DisplayDescriptor's all-displays value
    // asks for every display composited. Takes effect at the next start.
    virtual std::optional<std::uint32_t> displayID() const = 0;
    virtual void setDisplayID(std::optional<std::uint32_t> displayID) = 0;

    // The part of the desktop the picture shows, in points, global display
    // coordinates.
    virtual Rect displayBounds() const = 0;

    // Begins pictures at up to `fps`, sized by captureOutputSize from
    // `maxPixels`, and sound when `audio` is set. Fails when nothing can be
    // captured.
    virtual void start(std::int64_t fps, bool showsCursor, bool audio, Size maxPixels, StartDone done) = 0;
    // Rate, pointer drawing and size of a running source, in place. The
    // display and the sound stay as they were at start.
    virtual void reconfigure(std::int64_t fps, bool showsCursor, Size maxPixels, std::function<void()> done) = 0;
    // Always ends with the source stopped.
    virtual void stop(std::function<void()> done) = 0;
    // The displays changed (a resolution, a monitor plugged in or out): a
    // running source shows them as they are now from its next picture on,
    // on the display it was started for when that is still there. Returns
    // at once.
    virtual void displaysChanged() {}

    // The most recent picture, whether or not anyone received it.
    virtual std::shared_ptr<const PixelBuffer> lastFrame() const = 0;

    // While set, live pictures are withheld and the lock screen is shown.
    virtual bool showsLockScreen() const = 0;
    virtual void setShowsLockScreen(bool shows) = 0;

    // Windows left out of every picture from now on.
    virtual void excludeWindows(std::set<std::uint32_t> windowIDs, std::function<void()> done) = 0;
    // One still per display, longest side `pixels`; those that could be made.
    virtual void displayPreviews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) = 0;
};

}  // namespace vel
