#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vel {

// Which of a display's own modes makes everything look larger: the same
// shape with fewer points, its short side near a comfortable size. Pure.
namespace DisplaySizes {

// The short side, in points, that a larger-looking mode aims at.
inline constexpr double comfortable = 956;

struct Mode {
    std::int64_t width = 0;  // points
    std::int64_t height = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    double refreshRate = 0;  // Hz; 0 when the display reports none

    bool isHiDPI() const { return width < pixelWidth; }
    bool operator==(const Mode&) const = default;
};

// The best larger-looking mode for `current` among `candidates`; none for
// small screens (short side below 1100 points) or when nothing fits.
std::optional<Mode> larger(const Mode& current, const std::vector<Mode>& candidates);

}  // namespace DisplaySizes

}  // namespace vel
