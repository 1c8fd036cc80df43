#pragma once

#include "kit/base/Geometry.hpp"

namespace vel {

// The pixel size of the pictures a media source produces for a source of
// sourceWidth × sourceHeight pixels, a requested size and a bound on the
// longer side. Both sides come out whole, even and at least 2; the picture
// keeps the source's aspect, is never enlarged beyond the source or the
// request, stays within 4096 × 2160 pixels in total, and is at least
// 320 × 200 (that floor wins over every other limit).
Size captureOutputSize(double sourceWidth, double sourceHeight, double requestedWidth, double requestedHeight,
                       double largestSide);

}  // namespace vel
