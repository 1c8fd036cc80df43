/*
 * Works out how several displays share one output picture. Their bounds are joined into one
 * rectangle, the wanted pixel size goes to captureOutputSize() with the caller's limits, and the
 * scale is read back from the size it returns. The parts are sized with that final scale, in the
 * order of the input.
 */
#include "host/media/AllDisplaysLayout.hpp"

#include "kit/media/CaptureOutputSize.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vel {

namespace {

// Starts from the first display, not from zero, so the origin is not drawn in when no display
// touches it. Displays spanning -1920 to 0 and 0 to 2560 give left -1920 and width 4480.
Rect unionOf(const std::vector<LaidOutDisplay>& displays) {
    if (displays.empty()) return {};
    double left = displays[0].bounds.minX(), top = displays[0].bounds.minY();
    double right = displays[0].bounds.maxX(), bottom = displays[0].bounds.maxY();
    for (const auto& d : displays) {
        left = std::min(left, d.bounds.minX());
        top = std::min(top, d.bounds.minY());
        right = std::max(right, d.bounds.maxX());
        bottom = std::max(bottom, d.bounds.maxY());
    }
    return {left, top, right - left, bottom - top};
}

// Whole, even and at least 2, so every part converts without a half pixel.
double partSide(double value) {
    const double rounded = std::round(value);
    if (rounded < 3) return 2;
    // Clearing the lowest bit rounds odd values down: 101.4 becomes 101, then 100.
    return double(std::int64_t(rounded) & ~std::int64_t{1});
}

}  // namespace

AllDisplaysLayout layoutAllDisplays(const std::vector<LaidOutDisplay>& displays, Size maxPixels) {
    AllDisplaysLayout layout;
    layout.displayBounds = unionOf(displays);
    // The sharpest display sets the scale, so none of them loses detail.
    double scale = displays.empty() ? 2 : 0;
    for (const auto& d : displays) {
        // Two pixels per point are assumed when the pixel width is not known.
        const double pixels = d.pixelWidth.value_or(d.bounds.width * 2);
        scale = std::max(scale, pixels / std::max(1.0, d.bounds.width));
    }
    const Rect& u = layout.displayBounds;
    layout.outputSize = captureOutputSize(u.width * scale, scale * u.height, maxPixels.width, maxPixels.height,
                                          AllDisplaysLayout::largestSide);
    layout.outputScale = layout.outputSize.width / std::max(1.0, u.width);
    for (const auto& d : displays) {
        layout.partSizes.push_back(
            {partSide(d.bounds.width * layout.outputScale), partSide(d.bounds.height * layout.outputScale)});
    }
    return layout;
}

}  // namespace vel
