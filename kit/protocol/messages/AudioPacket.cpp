/*
 * Lays out an audio message as an 8-byte timestamp and then the packet, and splits it again when
 * reading.
 */
#include "kit/protocol/messages/AudioPacket.hpp"

#include "kit/base/ByteReader.hpp"
#include "kit/base/ByteWriter.hpp"

namespace vel {

Bytes AudioPacket::encode(std::uint64_t timestampMicros, ByteSpan packet) {
    ByteWriter w(8 + packet.size());
    w.u64(timestampMicros).bytes(packet);
    return w.take();
}

AudioPacket AudioPacket::decode(ByteSpan payload) {
    ByteReader r(payload);
    const auto timestamp = r.u64();
    // The packet has no length of its own, so rest() must come after the timestamp has been
    // consumed.
    return {timestamp, r.rest()};
}

}  // namespace vel
