/*
 * Writes and reads an audio message as an 8-byte timestamp followed by packet bytes that run to
 * the end of the payload.
 */
#include "kit/protocol/AudioPacket.hpp"

#include "kit/protocol/ByteReader.hpp"
#include "kit/protocol/ByteWriter.hpp"

namespace vel {

Bytes AudioPacket::encode(std::uint64_t timestampMicros, ByteSpan packet) {
    ByteWriter w(8 + packet.size());
    w.u64(timestampMicros).bytes(packet);
    return w.take();
}

AudioPacket AudioPacket::decode(ByteSpan payload) {
    ByteReader r(payload);
    // Read before rest(), which takes what remains; a payload of exactly 8 bytes gives an empty
    // packet.
    const auto timestamp = r.u64();
    return {timestamp, r.rest()};
}

}  // namespace vel
