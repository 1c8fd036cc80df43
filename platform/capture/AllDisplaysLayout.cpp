/*
 * Lays several displays out in one picture in a single pass. The union of their bounds gives the
 * desktop, the highest ratio of pixels to points gives the size wanted, and captureOutputSize
 * bounds that. The parts are sized last, from the scale that is left after bounding.
 */
#include "platform/capture/AllDisplaysLayout.hpp"

#include "kit/media/CaptureOutputSize.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vel {

namespace {

// Whole, even and at least 2, so every part converts without a half pixel.
double partSide(double value) {
    const double rounded = std::round(value);
    // Anything that rounds below 3, zero and negatives included, becomes 2; above that an odd
    // value drops by one, so 5.4 gives 4.
    if (rounded < 3) return 2;
    return double(std::int64_t(rounded) & ~std::int64_t{1});
}

}  // namespace

Rect unionOf(const std::vector<Rect>& rects) {
    if (rects.empty()) return {};
    double left = rects[0].minX(), top = rects[0].minY(), right = rects[0].maxX(), bottom = rects[0].maxY();
    for (const auto& r : rects) {
        left = std::min(left, r.minX());
        top = std::min(top, r.minY());
        right = std::max(right, r.maxX());
        bottom = std::max(bottom, r.maxY());
    }
    return {left, top, right - left, bottom - top};
}

AllDisplaysLayout layoutAllDisplays(const std::vector<LaidOutDisplay>& displays, Size maxPixels) {
    AllDisplaysLayout layout;
    std::vector<Rect> bounds;
    for (const auto& d : displays) bounds.push_back(d.bounds);
    layout.displayBounds = unionOf(bounds);
    // The sharpest display sets the scale, so none of them loses detail.
    double scale = displays.empty() ? 2 : 0;
    for (const auto& d : displays) {
        const double pixels = d.pixelWidth.value_or(d.bounds.width * 2);
        // The lower limit of 1 keeps a display of zero width from dividing by zero.
        scale = std::max(scale, pixels / std::max(1.0, d.bounds.width));
    }
    const Rect& u = layout.displayBounds;
    layout.outputSize = captureOutputSize(u.width * scale, scale * u.height, maxPixels.width, maxPixels.height,
                                          AllDisplaysLayout::largestSide);
    // Read back from the bounded width: a 3840-point union that came out 1920 wide gives 0.5, and
    // a 1920x1080 display a 960x540 part.
    layout.outputScale = layout.outputSize.width / std::max(1.0, u.width);
    for (const auto& d : displays) {
        layout.partSizes.push_back(
            {partSide(d.bounds.width * layout.outputScale), partSide(d.bounds.height * layout.outputScale)});
    }
    return layout;
}

}  // namespace vel
