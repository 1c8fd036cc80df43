/*
 * Brings grabbed pixels to the size and format of `out` in at most two passes. A picture of
 * another size is first scaled into `scratch`; the second pass then reads whichever buffer holds
 * pixels of the right size and converts or copies them.
 */
#include "platform/capture/CapturedPicture.hpp"

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

namespace vel {

void convertCapturedPixels(const std::uint8_t* pixels, int width, int height, int bytesPerRow, PixelBuffer& out,
                           std::vector<std::uint8_t>& scratch) {
    const std::uint8_t* source = pixels;
    int sourceStride = bytesPerRow;
    if (out.width() != width || out.height() != height) {
        const int stride = out.width() * 4;
        // Rows are packed here, four bytes a pixel. Resizing to the same size keeps the storage,
        // so it must stay the caller's between calls.
        scratch.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(out.height()));
        // A box filter keeps thin lines of text from flickering in and out.
        libyuv::ARGBScale(pixels, bytesPerRow, width, height, scratch.data(), stride, out.width(), out.height(),
                          libyuv::kFilterBox);
        source = scratch.data();
        sourceStride = stride;
    }
    if (out.format() == PixelFormat::nv12) {
        libyuv::ARGBToNV12(source, sourceStride, out.data(0), out.bytesPerRow(0), out.data(1), out.bytesPerRow(1),
                           out.width(), out.height());
        return;
    }
    // Every format but NV12 is written as four-byte pixels. Rows go one at a time because source
    // and target may pad them differently.
    for (int row = 0; row < out.height(); ++row) {
        const std::uint8_t* in = source + static_cast<std::ptrdiff_t>(row) * sourceStride;
        std::uint8_t* to = out.data(0) + static_cast<std::ptrdiff_t>(row) * out.bytesPerRow(0);
        for (int x = 0; x < out.width(); ++x) {
            to[x * 4 + 0] = in[x * 4 + 0];
            to[x * 4 + 1] = in[x * 4 + 1];
            to[x * 4 + 2] = in[x * 4 + 2];
            to[x * 4 + 3] = 255;  // the screen's X byte is undefined
        }
    }
}

}  // namespace vel
