/*
 * Turns raw BGRA or NV12 pixels, or a compressed PNG or JPEG, into a fresh JPEG. Every path ends
 * in jpegFromBGRA, the one place that encodes: NV12 is first converted to BGRA, and a compressed
 * image is decoded to a BGRA Picture, scaled down if too large and then encoded. Sizes are checked
 * from the image header before pixel memory is allocated. Failures come back as an empty optional,
 * and no state outlives a call.
 */
#include "platform/status/JpegImages.hpp"

#include <libyuv/convert_argb.h>
#include <libyuv/scale_argb.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vel {

namespace {

// Bounds both encoding and decoding. It also keeps the row length of tightly packed pixels, width
// * 4, within an int: at most 65536 bytes.
constexpr int largestSide = 16384;
// A small compressed file can unpack to gigabytes; cover art and screens
// stay far below this.
constexpr long long largestDecodedPixels = 25'000'000;

// Owns one TurboJPEG compressor or decompressor, so each early return releases it. The handle is
// null when creation fails, so callers check it before use. Copying is off because two owners
// would destroy the same handle twice.
struct TurboHandle {
    explicit TurboHandle(bool compress) : handle(compress ? tjInitCompress() : tjInitDecompress()) {}
    ~TurboHandle() {
        if (handle) tjDestroy(handle);
    }
    TurboHandle(const TurboHandle&) = delete;
    TurboHandle& operator=(const TurboHandle&) = delete;
    tjhandle handle;
};

struct Picture {
    std::vector<std::uint8_t> pixels;  // BGRA
    int width = 0;
    int height = 0;
};

bool sane(int width, int height) { return width >= 1 && height >= 1 && width <= largestSide && height <= largestSide; }
// Both limits matter: 16384 x 16384 passes sane() but holds about 268 million pixels and is
// refused, while 5000 x 5000 is exactly 25 million and passes.
bool decodable(int width, int height) {
    return sane(width, height) && static_cast<long long>(width) * height <= largestDecodedPixels;
}

std::optional<Picture> decodeJpeg(const Bytes& image) {
    TurboHandle turbo(false);
    if (!turbo.handle) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colours = 0;
    // Reads only the header, so an oversized picture is turned down before the buffer of width *
    // height * 4 bytes is allocated.
    if (tjDecompressHeader3(turbo.handle, image.data(), static_cast<unsigned long>(image.size()), &width, &height,
                            &subsampling, &colours) != 0 ||
        !decodable(width, height)) {
        return std::nullopt;
    }
    Picture picture{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4), width, height};
    if (tjDecompress2(turbo.handle, image.data(), static_cast<unsigned long>(image.size()), picture.pixels.data(),
                      width, width * 4, height, TJPF_BGRA, 0) != 0) {
        return std::nullopt;
    }
    return picture;
}

std::optional<Picture> decodePng(const Bytes& image) {
    // libpng's simplified reader wants the struct zeroed and its version set before the first
    // call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, image.data(), image.size())) return std::nullopt;
    // Frees libpng's read state on each return below. It is declared after `png`, so it runs while
    // the struct still exists.
    std::unique_ptr<png_image, void (*)(png_image*)> owner(&png, png_image_free);
    // The sides are unsigned here and are compared before the casts, so a huge value cannot turn
    // into a negative int.
    if (png.width > largestSide || png.height > largestSide ||
        !decodable(static_cast<int>(png.width), static_cast<int>(png.height))) {
        return std::nullopt;
    }
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from the format; BGRA
    // gives four bytes a pixel.
    png.format = PNG_FORMAT_BGRA;
    Picture picture{std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png)), static_cast<int>(png.width),
                    static_cast<int>(png.height)};
    if (!png_image_finish_read(&png, nullptr, picture.pixels.data(), 0, nullptr)) return std::nullopt;
    // JPEG has no transparency: see-through parts become white, as on a page.
    for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
        const unsigned alpha = picture.pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Blends with white by alpha; the 127 rounds to the nearest value. A channel of 100 at
            // alpha 128 gives (12800 + 32385 + 127) / 255 = 177; alpha 0 gives 255 and alpha 255
            // leaves the channel as it was.
            picture.pixels[i + c] =
                static_cast<std::uint8_t>((picture.pixels[i + c] * alpha + 255 * (255 - alpha) + 127) / 255);
        }
        picture.pixels[i + 3] = 255;
    }
    return picture;
}

}  // namespace

std::optional<Bytes> jpegFromBGRA(const std::uint8_t* pixels, int width, int height, int bytesPerRow, double quality) {
    // A row may be longer than width * 4, for padded pictures, but never shorter, or the encoder
    // would read beyond the row.
    if (!pixels || !sane(width, height) || bytesPerRow < width * 4) return std::nullopt;
    TurboHandle turbo(true);
    if (!turbo.handle) return std::nullopt;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Maps 0 … 1 onto TurboJPEG's 1 … 100: 0.8 becomes 80, while 0 becomes 1 and anything above 1
    // becomes 100.
    const int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    const int r = tjCompress2(turbo.handle, pixels, width, bytesPerRow, height, TJPF_BGRA, &out, &size, TJSAMP_420, q,
                              TJFLAG_ACCURATEDCT);
    // TurboJPEG allocates the output itself, as `out` starts null, so it has to go back through
    // tjFree. Taking ownership before the result is checked also covers a failed call that left a
    // buffer behind.
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owner(out, tjFree);
    if (r != 0 || !out) return std::nullopt;
    return Bytes(out, out + size);
}

std::optional<Bytes> jpegFromNV12(const std::uint8_t* luma, int lumaBytesPerRow, const std::uint8_t* chroma,
                                  int chromaBytesPerRow, int width, int height, double quality) {
    if (!luma || !chroma || !sane(width, height)) return std::nullopt;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    // libyuv names ARGB by its little-endian word, so the bytes lie in memory as B, G, R, A, which
    // is the order jpegFromBGRA expects.
    if (libyuv::NV12ToARGB(luma, lumaBytesPerRow, chroma, chromaBytesPerRow, bgra.data(), width * 4, width, height) != 0) {
        return std::nullopt;
    }
    return jpegFromBGRA(bgra.data(), width, height, width * 4, quality);
}

std::optional<Bytes> shrunkJpeg(const Bytes& image, int longestSide, double quality) {
    static constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G'};
    std::optional<Picture> picture;
    // The leading bytes pick the decoder, with the length checked first so that short or empty
    // input is not read past its end. Any other format leaves `picture` empty and ends as none.
    if (image.size() >= 4 && std::equal(pngSignature, pngSignature + 4, image.begin())) {
        picture = decodePng(image);
    } else if (image.size() >= 2 && image[0] == 0xFF && image[1] == 0xD8) {
        picture = decodeJpeg(image);
    }
    if (!picture || longestSide < 1) return std::nullopt;
    const int longer = std::max(picture->width, picture->height);
    // An image that is already small enough keeps its size but is still decoded and encoded again,
    // so the original bytes are not passed on.
    if (longer <= longestSide) {
        return jpegFromBGRA(picture->pixels.data(), picture->width, picture->height, picture->width * 4, quality);
    }
    const double scale = static_cast<double>(longestSide) / longer;
    // One scale for both sides keeps the proportions: 1200 x 800 with a longest side of 300 gives
    // 0.25, so 300 x 200. The floor of 1 is for very thin pictures: 4000 x 3 would otherwise round
    // to a height of 0.
    const int width = std::max(1, static_cast<int>(std::lround(picture->width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(picture->height * scale)));
    std::vector<std::uint8_t> small(static_cast<std::size_t>(width) * height * 4);
    if (libyuv::ARGBScale(picture->pixels.data(), picture->width * 4, picture->width, picture->height, small.data(),
                          width * 4, width, height, libyuv::kFilterBox) != 0) {
        return std::nullopt;
    }
    return jpegFromBGRA(small.data(), width, height, width * 4, quality);
}

}  // namespace vel
