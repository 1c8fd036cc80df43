#pragma once

#include "kit/base/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vel {

// Standard alphabet with "=" padding, no line breaks.
std::string base64Encode(ByteSpan bytes);

// Strict: a multiple of four characters from the standard alphabet, padding
// only at the end, no white space, and unused bits of the last character
// zero. Anything else gives none.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace vel
