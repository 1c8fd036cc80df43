#pragma once

#include "kit/media/PixelBuffer.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vel::testing {

struct Stroke {
    int x = 0, y = 0, width = 0, height = 0;
};

// Lines of "letters": 1-pixel strokes in 7×12 cells, like small text, which
// a tight rate leaves visibly coarse. Different for every `seed`.
inline std::vector<Stroke> textLikeStrokes(int width, int height, std::uint32_t seed) {
    std::vector<Stroke> strokes;
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 4; y + 12 < height; y += 16) {
        for (int x = 4; x + 7 < width; x += 8) {
            state = state * 1664525u + 1013904223u;
            if ((state >> 28) < 3) continue;  // a space
            for (int stroke = 0; stroke < 3; ++stroke) {
                state = state * 1664525u + 1013904223u;
                const bool vertical = (state >> 31) != 0;
                const int sx = x + int((state >> 8) % 6);
                const int sy = y + int((state >> 16) % 11);
                strokes.push_back(vertical ? Stroke{sx, y, 1, 12} : Stroke{x, sy, 7, 1});
            }
        }
    }
    return strokes;
}

// A screen of screenWidth × screenHeight with the strokes in black on white,
// as the capture hands it to the encoder: scaled down to width × height by
// averaging, so that the strokes come out grey and soft.
inline std::shared_ptr<PixelBuffer> textLikePicture(int screenWidth, int screenHeight, int width, int height,
                                                    std::uint32_t seed) {
    // The screen at twice its size, so that a picture pixel covers whole cells.
    const int cellsWide = 2 * screenWidth, cellsHigh = 2 * screenHeight;
    std::vector<std::uint8_t> ink(std::size_t(cellsWide) * std::size_t(cellsHigh));
    for (const auto& s : textLikeStrokes(screenWidth, screenHeight, seed)) {
        for (int y = 2 * s.y; y < 2 * (s.y + s.height); ++y) {
            std::memset(ink.data() + std::size_t(y) * std::size_t(cellsWide) + 2 * s.x, 1, std::size_t(2 * s.width));
        }
    }
    auto picture = PixelBuffer::make(PixelFormat::nv12, width, height);
    for (int y = 0; y < height; ++y) {
        const int top = y * cellsHigh / height, bottom = (y + 1) * cellsHigh / height;
        for (int x = 0; x < width; ++x) {
            const int left = x * cellsWide / width, right = (x + 1) * cellsWide / width;
            int inked = 0;
            for (int cy = top; cy < bottom; ++cy)
                for (int cx = left; cx < right; ++cx)
                    inked += ink[std::size_t(cy) * std::size_t(cellsWide) + std::size_t(cx)];
            const int cells = (bottom - top) * (right - left);
            picture->data(0)[y * picture->bytesPerRow(0) + x] = std::uint8_t(235 - (219 * inked + cells / 2) / cells);
        }
    }
    for (int row = 0; row < picture->rows(1); ++row) {
        std::memset(picture->data(1) + row * picture->bytesPerRow(1), 128, std::size_t(width));
    }
    return picture;
}

}  // namespace vel::testing
