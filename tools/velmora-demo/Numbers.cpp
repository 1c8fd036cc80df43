/*
 * Turns text tokens into numbers with std::from_chars, which ignores the locale and skips no
 * leading spaces. A token counts only if parsing stops exactly at its end.
 */
#include "Numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace vel::tool {

std::optional<double> finiteNumber(std::string_view token) {
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars accepts "inf" and "nan", hence the finite check.
    if (token.empty() || error != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<float> floatNumber(std::string_view token) {
    const auto value = finiteNumber(token);
    // Checked before the cast, which is undefined for values out of range: 1e39 gives none.
    if (!value || std::fabs(*value) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(*value);
}

std::optional<std::int64_t> integer(std::string_view token) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // "1.5" stops at the point and gives none; overflow sets the error.
    if (token.empty() || error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

}  // namespace vel::tool
