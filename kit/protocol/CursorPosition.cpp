/*
 * Packs a position into 8 bytes, x before y as 32-bit floats, and unpacks it in that order.
 */
#include "kit/protocol/CursorPosition.hpp"

#include "kit/protocol/ByteReader.hpp"
#include "kit/protocol/ByteWriter.hpp"

namespace vel {

Bytes CursorPosition::encode(float x, float y) {
    ByteWriter w(8);
    w.f32(x).f32(y);
    return w.take();
}

CursorPosition CursorPosition::decode(ByteSpan payload) {
    ByteReader r(payload);
    // Read in its own statement so that x comes off the reader before y.
    const float x = r.f32();
    return {x, r.f32()};
}

}  // namespace vel
