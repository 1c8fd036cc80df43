/*
 * Packs the pointer's two fractions into eight bytes and reads them back in the same order, x
 * before y.
 */
#include "kit/protocol/messages/CursorPosition.hpp"

#include "kit/base/ByteReader.hpp"
#include "kit/base/ByteWriter.hpp"

namespace vel {

Bytes CursorPosition::encode(float x, float y) {
    ByteWriter w(8);
    w.f32(x).f32(y);
    return w.take();
}

CursorPosition CursorPosition::decode(ByteSpan payload) {
    ByteReader r(payload);
    const float x = r.f32();
    return {x, r.f32()};
}

}  // namespace vel
