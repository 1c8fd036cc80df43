#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vel::tool {

// Whole tokens only: "1.5x" or "" give none, and so does anything that is not
// a finite number.
std::optional<double> finiteNumber(std::string_view token);
// A finite number that a 32-bit float holds without overflowing.
std::optional<float> floatNumber(std::string_view token);
std::optional<std::int64_t> integer(std::string_view token);

}  // namespace vel::tool
