#pragma once

#include "kit/base/Bytes.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vel {

// What a stream of H.264 samples shares: its parameter sets, the picture
// size, and the decoder configuration record (avcC, 4-byte NAL lengths)
// built from the sets.
struct H264Format {
    std::vector<Bytes> parameterSets;  // in the order they were given
    std::int64_t width = 0;
    std::int64_t height = 0;
    Bytes avcC;

    // Parameter sets often come from the network: each must be one whole
    // NAL unit of type 7 (sequence, at least 4 bytes) or 8 (picture), with at
    // least one of each, at most 31 sequence and 255 picture sets, none
    // longer than 65,535 bytes. Anything else throws
    // VideoError::formatDescription.
    static std::shared_ptr<const H264Format> make(std::vector<Bytes> parameterSets, std::int64_t width,
                                                  std::int64_t height);

    bool operator==(const H264Format&) const = default;
};

// One encoded picture: what the encoder delivers and what the decoder takes.
struct H264Sample {
    std::shared_ptr<const H264Format> format;
    Bytes data;  // NAL units, each behind a 4-byte big-endian length
    std::int64_t presentationTimeMicros = 0;
    bool isKeyframe = false;
    bool displayImmediately = false;
};

namespace h264 {

constexpr int nalSequenceParameterSet = 7;
constexpr int nalPictureParameterSet = 8;

inline int nalType(std::uint8_t header) { return header & 0x1F; }

}  // namespace h264

}  // namespace vel
