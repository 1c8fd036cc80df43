/*
 * Reduces pictures to single numbers that the self-test can compare with thresholds. Each function
 * first converts to a fixed pixel format, so captures of different formats are measured alike, and
 * -1 stands for "nothing to measure". All divisions are integer ones, so means are rounded down.
 */
#include "host/diagnostics/cover/CoverTestImages.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vel {

namespace {

// The mean over all pixels of R + G + B; -1 for an image without pixels.
long meanChannelSum(const QImage& image) {
    if (image.isNull() || image.width() == 0 || image.height() == 0) return -1;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::uint64_t sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = rgb.constScanLine(y);
        // Walks width * 3 bytes and not the stored line length, because QImage pads its lines to a
        // multiple of four bytes.
        for (int i = 0; i < rgb.width() * 3; ++i) sum += row[i];
    }
    return static_cast<long>(sum / (std::uint64_t(rgb.width()) * rgb.height()));
}

}  // namespace

int brightness(const QImage& image) {
    const long sum = meanChannelSum(image);
    // A mean sum of 123, the first that counts as bright, gives 41 here.
    return sum < 0 ? -1 : static_cast<int>(sum / 3);
}

bool isBrightLook(const QImage& image) { return meanChannelSum(image) >= brightLookFrom; }

std::vector<std::uint8_t> rgbaBytes(const QImage& image) {
    if (image.isNull()) return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const auto rowBytes = static_cast<std::size_t>(rgba.width()) * 4;
    std::vector<std::uint8_t> bytes(rowBytes * rgba.height());
    // Copied line by line so that the result is tightly packed whatever the image's line length.
    for (int y = 0; y < rgba.height(); ++y) std::memcpy(bytes.data() + y * rowBytes, rgba.constScanLine(y), rowBytes);
    return bytes;
}

int meanDifference(const QImage& a, const QImage& b) {
    // Pictures of 2 x 8 and 4 x 4 pixels both give 64 bytes, which is why the size check below
    // follows the byte count.
    const auto first = rgbaBytes(a);
    const auto second = rgbaBytes(b);
    if (first.size() != second.size() || first.empty()) return -1;
    // Same byte count from different shapes is still a different picture.
    if (a.size() != b.size()) return -1;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < first.size(); ++i) sum += std::abs(int(first[i]) - int(second[i]));
    return static_cast<int>(sum / first.size());
}

Rect pointerSquare(Point at, Size display) {
    constexpr double side = 24;
    constexpr double offset = 4;
    // On 1920 x 1080, a pointer at (2, 500) gives the origin (0, 496), and one at (1919, 1079)
    // gives (1896, 1056).
    return {std::min(display.width - side, std::max(at.x - offset, 0.0)),
            std::min(display.height - side, std::max(at.y - offset, 0.0)), side, side};
}

}  // namespace vel
