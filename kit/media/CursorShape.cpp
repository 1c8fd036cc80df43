/*
 * Writes and reads the pointer picture's message. The PNG has no length field, so it must come
 * last, and both directions must keep the same order of the four numbers.
 */
#include "kit/media/CursorShape.hpp"

#include "kit/base/ByteReader.hpp"
#include "kit/base/ByteWriter.hpp"

namespace vel {

Bytes CursorShape::encoded() const {
    // The 16 is the size of the four 4-byte floats.
    ByteWriter writer(16 + png.size());
    writer.f32(static_cast<float>(hotspot.x)).f32(static_cast<float>(hotspot.y));
    writer.f32(static_cast<float>(size.width)).f32(static_cast<float>(size.height));
    writer.bytes(png);
    return writer.take();
}

CursorShape CursorShape::decode(ByteSpan payload) {
    ByteReader reader(payload);
    CursorShape shape;
    shape.hotspot.x = reader.f32();
    shape.hotspot.y = reader.f32();
    shape.size.width = reader.f32();
    shape.size.height = reader.f32();
    shape.png = reader.rest();
    return shape;
}

}  // namespace vel
