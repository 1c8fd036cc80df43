#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vel {

// A colour of a drawn look: four display values, 0 to 1, exactly as set.
// Nothing clamps or converts them. A plain value, usable from any thread.
struct RGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    constexpr RGBA() = default;
    constexpr RGBA(double r, double g, double b, double a) : r(r), g(g), b(b), a(a) {}
    // From 0xRRGGBB, each byte over 255; bits 24 to 31 play no part.
    constexpr RGBA(std::uint32_t hex, double alpha)
        : r(static_cast<double>((hex >> 16) & 0xFF) / 255.0),
          g(static_cast<double>((hex >> 8) & 0xFF) / 255.0),
          b(static_cast<double>(hex & 0xFF) / 255.0),
          a(alpha) {}

    // Brightness on the stored values as they are (no linear light); alpha
    // plays no part, so transparent white is as light as white.
    constexpr double luminance() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
    constexpr RGBA withAlpha(double alpha) const { return {r, g, b, alpha}; }
    // Towards `other` by t, keeping this alpha; t outside 0 to 1 extrapolates.
    constexpr RGBA mixed(const RGBA& other, double t) const {
        return {r + (other.r - r) * t, g + (other.g - g) * t, b + (other.b - b) * t, a};
    }

    // Component-wise: a NaN component never compares equal.
    constexpr bool operator==(const RGBA&) const = default;
    // 0.0 and -0.0 hash alike, as they compare equal.
    std::size_t hash() const;

    // The stored form: "r", "g", "b", "a", all four always. Writing throws
    // JSONError for a non-finite component; reading throws ThemeReadError.
    Json toJSON() const;
    static RGBA fromJSON(const Json& json);
};

}  // namespace vel

template <>
struct std::hash<vel::RGBA> {
    std::size_t operator()(const vel::RGBA& colour) const { return colour.hash(); }
};
