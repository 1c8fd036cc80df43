#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/media/PixelBuffer.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

// One small still of one display, for the previews (the wire's
// DisplayPreview carries it as JPEG).
struct DisplayStill {
    std::uint32_t displayID = 0;
    std::shared_ptr<const PixelBuffer> image;
};

// Single stills of the screen, whether or not a capture runs, without the
// windows a capture leaves out. `done` runs on the back end's own queue.
class Screenshots {
public:
    struct Request {
        // Screen pixels; an empty one means the chosen monitor, the main
        // one while every display is shared.
        Rect area;
        // Zero: the area's size (bounded by `maxPixels` when set).
        Size size;
        bool showsCursor = false;
        std::optional<Size> maxPixels;
    };

    virtual ~Screenshots() = default;

    // A BGRA still; none when nothing can be read.
    virtual void screenshot(Request request, std::function<void(std::shared_ptr<const PixelBuffer>)> done) = 0;
    // One still per display, longest side `pixels`; those that could be made.
    virtual void displayPreviews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) = 0;
};

}  // namespace vel
