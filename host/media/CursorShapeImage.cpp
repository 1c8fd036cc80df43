/*
 * Turns an X pointer picture into the phone's shape by doubling each pixel both ways, undoing the
 * premultiplied alpha and packing the result as an in-memory PNG. cursorShapeFromImage() prepares
 * the pixels, encodePng() lays row pointers over them, and writePng() drives libpng, which hands
 * its output to appendBytes().
 */
#include "host/media/CursorShapeImage.hpp"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace vel {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// libpng reports failures by longjmp; nothing with a destructor lives
// between setjmp and the calls that may jump.
bool writePng(Bytes& out, const std::vector<png_bytep>& rows, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A failure in the libpng calls below returns here with a nonzero value. By then the output
    // may hold part of a PNG, which encodePng() discards.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Bytes encodePng(const std::uint8_t* rgba, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Rows point into the caller's buffer and copy nothing, so it must stay alive during the
        // call. The cast is there because libpng's row type is not const.
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(rgba + static_cast<std::size_t>(y) * std::size_t(width) * 4);
    }
    Bytes out;
    if (!writePng(out, rows, width, height)) return {};
    return out;
}

std::optional<CursorShape> cursorShapeFromImage(const CursorImage& image) {
    const int w = image.width;
    const int h = image.height;
    // A picture with too few pixels is refused, since the loops below would read past its end.
    if (w <= 0 || h <= 0 || image.argb.size() < std::size_t(w) * std::size_t(h)) return std::nullopt;
    const int width = 2 * w;
    const int height = 2 * h;
    std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Halving the target position repeats the source: columns 0 and 1 read source column
            // 0, columns 2 and 3 read column 1.
            const std::uint32_t pixel = image.argb[std::size_t(y / 2) * std::size_t(w) + std::size_t(x / 2)];
            const std::uint32_t alpha = pixel >> 24;
            std::uint8_t* out = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            for (int channel = 0; channel < 3; ++channel) {
                // With alpha 128, a stored 64 becomes (64 * 255 + 64) / 128 = 128. Half of alpha
                // is added to round to nearest, and the cap at 255 covers a colour larger than its
                // alpha.
                const std::uint32_t value = (pixel >> (16 - 8 * channel)) & 0xff;
                // Premultiplied in, straight out.
                out[channel] = alpha == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (value * 255 + alpha / 2) / alpha));
            }
            out[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    auto png = encodePng(rgba.data(), width, height);
    if (png.empty()) return std::nullopt;
    return CursorShape{Point{double(image.xhot), double(image.yhot)}, Size{double(w), double(h)}, std::move(png)};
}

}  // namespace vel
