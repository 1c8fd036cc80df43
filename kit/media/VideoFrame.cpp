/*
 * Turns a frame into one flat packet and back. encoded() and decode() must handle the fields in
 * the same order and widths, because the packet holds no field markers; the payload comes last
 * since it has no length of its own.
 */
#include "kit/media/VideoFrame.hpp"

#include "kit/base/ByteReader.hpp"
#include "kit/base/ByteWriter.hpp"

#include <algorithm>

namespace vel {

namespace {

// Clamping before the cast matters: 70000 becomes 65535, where the cast alone would wrap to 4464.
std::uint16_t clampedSide(std::int64_t side) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(side, 0, 65535)); }

}  // namespace

Bytes VideoFrame::encoded() const {
    // The same limited count is written and looped over, so the reader finds the payload right
    // after the last set.
    const std::size_t count = std::min<std::size_t>(parameterSets.size(), 255);
    ByteWriter writer(payload.size() + 64);
    writer.u8(isKeyframe ? 1 : 0).u64(timestampMicros).u16(clampedSide(width)).u16(clampedSide(height));
    writer.u8(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) writer.blob16(parameterSets[i]);
    writer.bytes(payload);
    return writer.take();
}

VideoFrame VideoFrame::decode(ByteSpan packet) {
    ByteReader reader(packet);
    VideoFrame frame;
    frame.isKeyframe = (reader.u8() & 1) != 0;
    frame.timestampMicros = reader.u64();
    frame.width = reader.u16();
    frame.height = reader.u16();
    const int count = reader.u8();
    frame.parameterSets.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) frame.parameterSets.push_back(reader.blob16());
    frame.payload = reader.rest();
    return frame;
}

}  // namespace vel
