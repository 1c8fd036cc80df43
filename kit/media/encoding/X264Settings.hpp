#pragma once

#include "kit/media/encoding/H264Encoder.hpp"

#include <cstdint>

extern "C" {
#include <x264.h>
}

namespace vel {

// The encoder's settings for `config`, NV12 input: zero-latency tuning
// without B-frames, length-prefixed NAL units, parameter sets before every
// IDR, no scene-cut key frames, and colour signalled as the BGRA converter
// writes it (BT.601 matrix, video range, sRGB). False when x264 refuses them.
bool applyStreamingSettings(x264_param_t& param, const H264Encoder::Config& config);

// Average and peak rate in kbit/s with half a second of rate buffer, so a
// key frame can exceed one frame's share without being crushed.
void applyBitrate(x264_param_t& param, std::int64_t bitsPerSecond);

}  // namespace vel
