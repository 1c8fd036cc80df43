#pragma once

#include "kit/media/CursorShape.hpp"
#include "platform/capture/CursorImage.hpp"

#include <optional>

namespace vel {

// The phone's form of a pointer picture: the size and hot spot in points
// (one X pixel is one point) and a PNG drawn at twice that size, nearest
// neighbour so edges stay sharp, with straight (not premultiplied) alpha.
// None for an empty image or when PNG encoding fails.
std::optional<CursorShape> cursorShapeFromImage(const CursorImage& image);

// RGBA rows (straight alpha) as PNG; empty when libpng refuses.
Bytes encodePng(const std::uint8_t* rgba, int width, int height);

}  // namespace vel
