/*
 * Picks, from a display's candidate modes, the one that makes things look larger than the current
 * mode. Candidates pass through filters for shape and short side, then a preference for HiDPI, and
 * a single pass over the survivors keeps the winner by pairwise comparison. Nothing is stored
 * between calls, and the result is a copy of one candidate.
 */
#include "kit/mac/DisplaySizes.hpp"

#include <algorithm>
#include <cmath>

namespace vel::DisplaySizes {

namespace {

double shortSide(const Mode& mode) { return double(std::min(mode.width, mode.height)); }

// Whether `a` beats `b` as the larger-looking mode for `current`: closer to
// the comfortable size, then closer in refresh rate, then more pixels.
bool better(const Mode& a, const Mode& b, const Mode& current) {
    const double distanceA = std::abs(shortSide(a) - comfortable);
    const double distanceB = std::abs(shortSide(b) - comfortable);
    if (distanceA != distanceB) return distanceA < distanceB;
    const double refreshA = std::abs(a.refreshRate - current.refreshRate);
    const double refreshB = std::abs(b.refreshRate - current.refreshRate);
    if (refreshA != refreshB) return refreshA < refreshB;
    return a.pixelWidth * a.pixelHeight > b.pixelWidth * b.pixelHeight;
}

}  // namespace

// With 2560x1440 as the current mode, 1920x1080 and 1600x900 both fit; 900 lies 56 from the target
// and 1080 lies 124, so 1600x900 wins.
std::optional<Mode> larger(const Mode& current, const std::vector<Mode>& candidates) {
    const double side = shortSide(current);
    if (side < 1100 || current.height == 0) return std::nullopt;
    const double aspect = double(current.width) / double(current.height);
    std::vector<Mode> fitting;
    for (const auto& mode : candidates) {
        const double height = mode.height < 2 ? 1.0 : double(mode.height);
        if (!(std::abs(double(mode.width) / height - aspect) / aspect < 0.02)) continue;
        const double m = shortSide(mode);
        if (!(m < side)) continue;
        // Keeps short sides from 717 to 1195 points.
        if (!(m / comfortable >= 0.75 && m / comfortable <= 1.25)) continue;
        fitting.push_back(mode);
    }
    // One fitting HiDPI mode rules out all the others, even those closer to the comfortable size.
    if (std::any_of(fitting.begin(), fitting.end(), [](const Mode& m) { return m.isHiDPI(); })) {
        std::erase_if(fitting, [](const Mode& m) { return !m.isHiDPI(); });
    }
    if (fitting.empty()) return std::nullopt;
    Mode best = fitting.front();
    for (std::size_t i = 1; i < fitting.size(); ++i) {
        if (better(fitting[i], best, current)) best = fitting[i];
    }
    return best;
}

}  // namespace vel::DisplaySizes
