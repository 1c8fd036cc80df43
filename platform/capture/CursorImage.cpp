/*
 * Blends the pointer into a picture in place. The image's rectangle is moved into the picture's
 * coordinates and cut to its edges, and then each pixel that isn't fully transparent is mixed with
 * what lies below.
 */
#include "platform/capture/CursorImage.hpp"

#include <algorithm>

namespace vel {

void blendCursor(const CursorImage& cursor, std::uint8_t* pixels, int width, int height, int bytesPerRow, int originX,
                 int originY) {
    // The hot spot, not the corner, sits at the pointer's position, so it is subtracted to find
    // the image's top-left pixel.
    const int left = cursor.x - cursor.xhot - originX;
    const int top = cursor.y - cursor.yhot - originY;
    // With `top` at -3 the first three rows lie above the picture and drawing starts at row 3.
    const int firstRow = std::max(0, -top);
    const int lastRow = std::min(cursor.height, height - top);
    const int firstColumn = std::max(0, -left);
    const int lastColumn = std::min(cursor.width, width - left);
    // Too few values for the stated size would be read past their end, so nothing is drawn.
    if (static_cast<std::size_t>(cursor.width) * static_cast<std::size_t>(std::max(cursor.height, 0)) > cursor.argb.size()) {
        return;
    }
    for (int row = firstRow; row < lastRow; ++row) {
        std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(top + row) * bytesPerRow;
        const std::uint32_t* in = cursor.argb.data() + static_cast<std::ptrdiff_t>(row) * cursor.width;
        for (int column = firstColumn; column < lastColumn; ++column) {
            const std::uint32_t source = in[column];
            const std::uint32_t alpha = source >> 24;
            if (alpha == 0) continue;
            std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(left + column) * 4;
            const std::uint32_t keep = 255 - alpha;
            // Premultiplied: out = source + destination × (1 − alpha).
            for (int channel = 0; channel < 3; ++channel) {
                const std::uint32_t value = (source >> (8 * channel)) & 0xff;
                // Colour 64 with alpha 128 over 200 gives 64 + (200 × 127 + 127) / 255 = 164.
                // Adding 127 rounds to nearest, and the cap stops a sum above 255 from wrapping.
                pixel[channel] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, value + (pixel[channel] * keep + 127) / 255));
            }
        }
    }
}

}  // namespace vel
