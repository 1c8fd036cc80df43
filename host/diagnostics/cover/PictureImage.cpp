#include "host/diagnostics/cover/PictureImage.hpp"

#include <algorithm>
#include <cstring>

namespace vel {

namespace {

std::uint8_t clamped(double value) { return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0)); }

QImage fromNV12(const PixelBuffer& picture) {
    QImage image(picture.width(), picture.height(), QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* luma = picture.data(0) + y * picture.bytesPerRow(0);
        const auto* chroma = picture.data(1) + (y / 2) * picture.bytesPerRow(1);
        auto* out = image.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const double l = 1.164 * (luma[x] - 16);
            const double cb = chroma[(x / 2) * 2] - 128;
            const double cr = chroma[(x / 2) * 2 + 1] - 128;
            out[x * 3] = clamped(l + 1.596 * cr);
            out[x * 3 + 1] = clamped(l - 0.392 * cb - 0.813 * cr);
            out[x * 3 + 2] = clamped(l + 2.017 * cb);
        }
    }
    return image;
}

}  // namespace

QImage imageOf(const PixelBuffer* picture) {
    if (!picture) return {};
    if (picture->format() == PixelFormat::nv12) return fromNV12(*picture);
    // B, G, R, A bytes in memory are Qt's 32-bit ARGB on a little-endian machine.
    QImage image(picture->width(), picture->height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture->height(); ++y)
        std::memcpy(image.scanLine(y), picture->data(0) + y * picture->bytesPerRow(0),
                    static_cast<std::size_t>(picture->width()) * 4);
    return image;
}

}  // namespace vel
