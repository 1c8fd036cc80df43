#pragma once

#include "kit/media/PixelBuffer.hpp"

#include <cstdint>
#include <vector>

namespace vel {

// Turns B, G, R, X pixels read from the screen into the picture the encoder
// takes: scaled to `out`'s size and converted to NV12 with the matrix and
// range the encoder announces (BT.601, video range). `scratch` holds the
// scaled copy between calls so steady capture allocates nothing.
void convertCapturedPixels(const std::uint8_t* pixels, int width, int height, int bytesPerRow, PixelBuffer& out,
                           std::vector<std::uint8_t>& scratch);

}  // namespace vel
