#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/media/PixelBuffer.hpp"
#include "platform/capture/CaptureResult.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vel {

// What a streaming host asks of the screen: pictures of one display (or of
// every display in one picture) at up to a frame rate, only when something
// changed, with the pointer drawn in when asked and some windows left out.
//
// The owner drives it in this order: set the handlers and the display, then
// start; reconfigure any number of times while running; stop. It never runs
// two of start, reconfigure and stop at once. Operations return at once and
// report through `done` on the capture's own queue, where the handlers are
// called too; handlers must return quickly. Pictures come as BGRA or NV12,
// stamped with VelClock microseconds.
class ScreenCapture {
public:
    using PictureHandler = std::function<void(std::shared_ptr<const PixelBuffer> picture, std::int64_t timeMicros)>;
    // The capture ended by itself (never after stop): the result says why
    // and what to do.
    using EndedHandler = std::function<void(const CaptureResult& result)>;

    struct Request {
        std::int64_t fps = 60;
        bool showsCursor = true;
        // The picture's size comes from captureOutputSize within this.
        Size maxPixels{1280, 800};
    };

    virtual ~ScreenCapture() = default;

    // They stay set; the capture never clears them.
    virtual void setOnPicture(PictureHandler handler) = 0;
    virtual void setOnEnded(EndedHandler handler) = 0;

    // None means the main display; DisplayDescriptor's all-displays value
    // asks for every display composited. Takes effect at the next start.
    virtual std::optional<std::uint32_t> displayID() const = 0;
    virtual void setDisplayID(std::optional<std::uint32_t> displayID) = 0;
    // The part of the desktop the picture shows, in points, global display
    // coordinates.
    virtual Rect displayBounds() const = 0;

    // A start always shows the screen once, still or not.
    virtual void start(Request request, std::function<void(CaptureResult)> done) = 0;
    // Rate, pointer and size of a running capture, in place; a new size or
    // pointer choice is drawn at once.
    virtual void reconfigure(Request request, std::function<void()> done) = 0;
    // Always ends with the capture stopped.
    virtual void stop(std::function<void()> done) = 0;
    // The displays changed: a running capture shows them as they are now.
    virtual void displaysChanged() = 0;

    // The most recent picture, whether or not anyone received it.
    virtual std::shared_ptr<const PixelBuffer> lastPicture() const = 0;

    // While set, live pictures are withheld and stills of the lock screen
    // come instead, whether or not the capture runs.
    virtual bool showsLockScreen() const = 0;
    virtual void setShowsLockScreen(bool shows) = 0;

    // Windows left out of every picture from now on.
    virtual void excludeWindows(std::set<std::uint32_t> windowIDs, std::function<void()> done) = 0;
};

}  // namespace vel
