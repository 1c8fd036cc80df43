#pragma once

#include "kit/base/Geometry.hpp"

#include <optional>
#include <vector>

namespace vel {

// One display as the all-displays picture lays it out: where it lies in
// global display coordinates (points) and how many pixels wide its current
// mode is (none: twice its width in points).
struct LaidOutDisplay {
    Rect bounds;
    std::optional<double> pixelWidth;
};

// The whole desktop as one picture: the union of the displays, the
// picture's pixel size (longer side at most 3840), how many picture pixels
// one point takes, and each display's part size in the picture, in the
// displays' order.
struct AllDisplaysLayout {
    static constexpr double largestSide = 3840;

    Rect displayBounds;
    Size outputSize;
    double outputScale = 1;
    std::vector<Size> partSizes;

    // Where a part of `bounds` starts in the picture, in pixels.
    Point origin(const Rect& bounds) const {
        return {(bounds.minX() - displayBounds.minX()) * outputScale,
                (bounds.minY() - displayBounds.minY()) * outputScale};
    }
};

// The smallest rectangle holding every one of `rects`; empty for none.
Rect unionOf(const std::vector<Rect>& rects);

// Pure: the displays at their sharpest backing scale, bounded by
// `maxPixels`.
AllDisplaysLayout layoutAllDisplays(const std::vector<LaidOutDisplay>& displays, Size maxPixels);

}  // namespace vel
