#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vel {

// Whole-text number reading: an optional sign ("+" always, "-" also for
// unsigned types when the value is zero), decimal digits, nothing else; no
// white space, no trailing characters, no out-of-range values.
template <std::integral T>
std::optional<T> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    unsigned long long magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!negative) {
        if (!std::in_range<T>(magnitude)) return std::nullopt;
        return static_cast<T>(magnitude);
    }
    if (magnitude == 0) return T{0};
    if constexpr (std::is_unsigned_v<T>) {
        return std::nullopt;
    } else {
        // The most negative value has no positive twin, so compare magnitudes.
        const auto limit = static_cast<unsigned long long>(-(std::numeric_limits<T>::min() + 1)) + 1;
        if (magnitude > limit) return std::nullopt;
        return static_cast<T>(-static_cast<long long>(magnitude - 1) - 1);
    }
}

// A floating-point number from the whole text in decimal notation: an
// optional sign, digits with an optional point and exponent ("1e3"), or
// "inf" and "nan"; no hexadecimal ("0x3"), no white space, no trailing
// characters, no value out of range.
inline std::optional<double> parseDouble(std::string_view text) {
    // from_chars takes a "-" but not a "+"; one sign at most.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace vel
