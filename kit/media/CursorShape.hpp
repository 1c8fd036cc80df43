#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Geometry.hpp"

namespace vel {

// The pointer's picture for a phone that draws the pointer itself. The
// `cursorShape` payload is four big-endian 32-bit floats (hot spot x, y,
// width, height, in points) and then the PNG, drawn at twice the point size,
// to the end of the message.
struct CursorShape {
    Point hotspot;
    Size size;
    Bytes png;

    // The numbers travel as 32-bit floats, so a shape equals its decoded copy
    // only when they are exact 32-bit values.
    Bytes encoded() const;
    // Throws ByteReader::Failure (truncated) below 16 bytes. The PNG is not
    // looked at.
    static CursorShape decode(ByteSpan payload);

    bool operator==(const CursorShape&) const = default;
};

}  // namespace vel
