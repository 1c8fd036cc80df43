#pragma once

#include "kit/base/Bytes.hpp"

namespace vel {

// The pointer's position as fractions of the streamed area (0 at the left or
// top edge, 1 at the right or bottom; slightly outside when the pointer is
// just beyond it). Eight bytes: x and y as big-endian binary32.
struct CursorPosition {
    float x = 0;
    float y = 0;

    static Bytes encode(float x, float y);
    // Throws ByteReader::Failure below 8 bytes; bytes after the 8 are ignored.
    static CursorPosition decode(ByteSpan payload);

    bool operator==(const CursorPosition&) const = default;
};

}  // namespace vel
