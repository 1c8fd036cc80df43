#pragma once

#include "kit/base/Bytes.hpp"

#include <cstdint>

namespace vel {

// One `audioPacket` message: the sender's VelClock in microseconds when the
// packet left (u64, big-endian), then the encoded packet as the audio
// encoder made it, to the end of the message (no length field).
struct AudioPacket {
    std::uint64_t timestampMicros = 0;
    Bytes packet;

    static Bytes encode(std::uint64_t timestampMicros, ByteSpan packet);
    // Throws ByteReader::Failure (truncated) below 8 bytes.
    static AudioPacket decode(ByteSpan payload);

    bool operator==(const AudioPacket&) const = default;
};

}  // namespace vel
