#pragma once

#include "kit/base/Bytes.hpp"

#include <cstdint>
#include <optional>

namespace vel {

// Pictures for the widgets, written anew as JPEG: nothing a player or the
// screen hands over reaches the phone unchanged. Pure functions, any thread.

// A BGRA picture as JPEG at `quality` (0 … 1); none when it cannot be written.
std::optional<Bytes> jpegFromBGRA(const std::uint8_t* pixels, int width, int height, int bytesPerRow, double quality);

// The same for an NV12 picture (a luma plane, then interleaved chroma).
std::optional<Bytes> jpegFromNV12(const std::uint8_t* luma, int lumaBytesPerRow, const std::uint8_t* chroma,
                                  int chromaBytesPerRow, int width, int height, double quality);

// A PNG or JPEG image shrunk (never enlarged) to at most `longestSide`
// pixels on its longer side and written as JPEG at `quality`; none for
// anything that does not decode or is larger than 16384 pixels a side or 25 million in all.
std::optional<Bytes> shrunkJpeg(const Bytes& image, int longestSide, double quality);

}  // namespace vel
