#pragma once

#include "kit/media/H264Format.hpp"
#include "kit/media/VideoFrame.hpp"

#include <optional>

namespace vel::H264Packetizer {

// The video frame for one encoder output, stamped with `timestampMicros`.
// Key frames carry the format's parameter sets. None when the sample has no
// format, or when its sets cannot travel in a packet (more than 255, or one
// longer than 65,535 bytes).
std::optional<VideoFrame> frame(const H264Sample& sample, std::uint64_t timestampMicros);

}  // namespace vel::H264Packetizer
