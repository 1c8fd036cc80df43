#pragma once

#include <cstdint>
#include <vector>

namespace vel {

// The pointer's picture as the X server draws it: premultiplied ARGB, one
// 32-bit value per pixel (A in the top byte), with its hot spot and the
// pointer's position on the screen.
struct CursorImage {
    int x = 0;  // where the hot spot is, in screen pixels
    int y = 0;
    int width = 0;
    int height = 0;
    int xhot = 0;
    int yhot = 0;
    std::uint32_t serial = 0;  // changes with every new cursor
    std::vector<std::uint32_t> argb;

    // Two images that draw the same pointer, wherever it is.
    bool sameShape(const CursorImage& other) const {
        return width == other.width && height == other.height && xhot == other.xhot && yhot == other.yhot &&
               argb == other.argb;
    }
};

// Draws `cursor` over a picture of B, G, R, X pixels whose top-left pixel is
// at (originX, originY) on the screen, clipped to the picture.
void blendCursor(const CursorImage& cursor, std::uint8_t* pixels, int width, int height, int bytesPerRow, int originX,
                 int originY);

}  // namespace vel
