#pragma once

#include "kit/base/Geometry.hpp"

#include <QImage>

#include <cstdint>
#include <vector>

namespace vel {

// The image arithmetic of the cover self-test: pure functions of their
// images, safe on any thread.

// The integer mean of R, G and B over every pixel, 0 to 255; -1 for an
// image without pixels.
int brightness(const QImage& image);
// The image's pixels as RGBA bytes, row by row, alpha premultiplied.
std::vector<std::uint8_t> rgbaBytes(const QImage& image);
// The mean absolute difference of the two images' RGBA bytes (alpha
// included), 0 to 255; -1 when their sizes differ or both are empty.
int meanDifference(const QImage& a, const QImage& b);

// A look at the screen's centre is bright (no black cover there) when its
// pixels' mean R + G + B reaches this; -1 sums count as dark.
constexpr int brightLookFrom = 123;
bool isBrightLook(const QImage& image);

// The pointer counts as drawn when the pictures with and without it differ
// this much on average.
constexpr int pointerShowsFrom = 3;
inline bool pointerShows(int difference) { return difference >= pointerShowsFrom; }

// The 24 x 24 square looked at for the pointer at `at`: 4 up and left of
// it, moved so that it stays on a display of `display`.
Rect pointerSquare(Point at, Size display);

}  // namespace vel
