#pragma once

#include "kit/themes/ClickStyle.hpp"

#include <cstdint>
#include <vector>

namespace vel::KeyClickSynth {

// How many variants of each click callers are expected to cycle through
// (variant numbers 0 to 5), so neighbouring keys sound slightly apart.
inline constexpr std::int64_t variants = 6;

// The samples of one key click: mono, at `sampleRate`, every value within
// [-1, 1]. A pure function of its arguments, bit for bit on every machine
// (its file is built without contracted multiply-adds); any thread may call
// it. Gives an empty block for a release of a style without one, for a
// length that rounds to no samples, and outside its domain: a negative
// variant, a key number beyond 64 bits, or a rate that is negative, not
// finite or above 384,000 (no audio output runs faster, and a wild rate must
// not make it allocate gigabytes).
std::vector<float> samples(ClickStyle style, bool big, bool release, std::int64_t variant, double sampleRate);

}  // namespace vel::KeyClickSynth
