#pragma once

#include "kit/base/Bytes.hpp"

#include <cstdint>
#include <vector>

namespace vel::tool {

// A complete mono WAV file of 32-bit IEEE floats (format 3): RIFF, "fmt "
// with its extension size, "fact" with the sample count, then "data". All
// fields little-endian. No samples gives a valid file with an empty "data".
Bytes floatWav(const std::vector<float>& samples, std::uint32_t sampleRate);

}  // namespace vel::tool
