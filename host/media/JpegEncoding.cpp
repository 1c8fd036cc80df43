/*
 * Compresses one picture into a JPEG with TurboJPEG, working from BGRA pixels. An NV12 picture is
 * first turned into a temporary BGRA buffer by libyuv, and `bgra` then points at that buffer
 * instead of the caller's picture. Failure at any step gives none.
 */
#include "host/media/JpegEncoding.hpp"

#include <libyuv/convert_argb.h>
#include <turbojpeg.h>

#include <memory>

namespace vel {

namespace {

struct TurboJpegFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};
struct TurboJpegBuffer {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

}  // namespace

std::optional<Bytes> encodeJPEG(const PixelBuffer& picture, int quality) {
    std::shared_ptr<PixelBuffer> converted;
    const PixelBuffer* bgra = &picture;
    if (picture.format() == PixelFormat::nv12) {
        // NV12 planes are interleaved, which the compressor cannot take as
        // they are; previews are small, so a BGRA copy costs little.
        converted = PixelBuffer::make(PixelFormat::bgra, picture.width(), picture.height());
        if (!converted) return std::nullopt;
        // libyuv names the format by its 32-bit word: ARGB lies in memory as B, G, R, A, which is
        // what TJPF_BGRA below expects.
        if (libyuv::NV12ToARGB(picture.data(0), picture.bytesPerRow(0), picture.data(1), picture.bytesPerRow(1),
                               converted->data(0), converted->bytesPerRow(0), picture.width(), picture.height()) != 0) {
            return std::nullopt;
        }
        bgra = converted.get();
    }
    std::unique_ptr<void, TurboJpegFree> compressor(tjInitCompress());
    if (!compressor) return std::nullopt;
    unsigned char* output = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(compressor.get(), bgra->data(0), bgra->width(), bgra->bytesPerRow(0),
                                   bgra->height(), TJPF_BGRA, &output, &size, TJSAMP_420, quality, TJFLAG_FASTDCT);
    // Owned before the result is checked, so a buffer left behind by a failed call is freed as
    // well.
    std::unique_ptr<unsigned char, TurboJpegBuffer> owned(output);
    if (result != 0 || !output) return std::nullopt;
    return Bytes(output, output + size);
}

}  // namespace vel
