#pragma once

#include "host/media/TestPatternGenerator.hpp"
#include "kit/media/PixelBuffer.hpp"

#include <cstdint>

namespace vel::testing {

// The frame number the test pattern writes in binary along its bottom edge,
// read back from a decoded BGRA picture.
inline std::int64_t patternCounterOf(const PixelBuffer& image) {
    const double w = image.width();
    const double h = image.height();
    std::int64_t value = 0;
    for (int i = 0; i < TestPatternGenerator::counterCells; ++i) {
        const int x = static_cast<int>(i * w * 0.0625 + (0.0625 * w - 2) / 2);
        const int y = static_cast<int>(h - 0.01 * h);
        const std::uint8_t* p = image.data(0) + static_cast<std::ptrdiff_t>(y) * image.bytesPerRow(0) + x * 4;
        if (p[2] > 150) value |= std::int64_t{1} << i;
    }
    return value;
}

}  // namespace vel::testing
