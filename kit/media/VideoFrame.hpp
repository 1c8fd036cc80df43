#pragma once

#include "kit/base/Bytes.hpp"

#include <cstdint>
#include <vector>

namespace vel {

// One H.264 access unit as a `videoFrame` message carries it. The packet is
// big-endian: flags (bit 0 key frame), u64 timestamp, u16 width, u16 height,
// a count byte and that many u16-length parameter sets, then the payload
// (4-byte length-prefixed NAL units) to the end of the message.
struct VideoFrame {
    bool isKeyframe = false;
    std::uint64_t timestampMicros = 0;  // the sender's VelClock when the frame left the encoder
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<Bytes> parameterSets;  // sequence and picture parameter sets, on key frames only
    Bytes payload;

    // Width and height are clamped to 0 … 65535 and at most 255 sets are
    // written. A set longer than 65,535 bytes cannot be carried: that throws
    // ByteWriter::Failure rather than sending a stream the phone would
    // misread (the packetizer never builds such a frame).
    Bytes encoded() const;
    // Throws ByteReader::Failure (truncated) on a short packet.
    static VideoFrame decode(ByteSpan packet);

    bool operator==(const VideoFrame&) const = default;
};

}  // namespace vel
