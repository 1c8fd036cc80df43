/*
 * Decides whether the status icon is hidden, and for which reason, from rectangles alone. The
 * checks run in a fixed order: a usable frame first, then enough area on one screen, and only then
 * the position beside the camera housing. An icon that fails an earlier check is therefore
 * reported as offScreen even if it would also lie behind the housing.
 */
#include "kit/mac/MenuBarRoom.hpp"

#include <algorithm>

namespace vel {

namespace {

double overlap(const Rect& a, const Rect& b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    // Both sides are tested because rectangles apart in both directions give two negative extents,
    // say -10 and -5, whose product would look like an overlap of 50.
    return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

std::optional<MenuBarRoom::Hidden> MenuBarRoom::hidden(const std::optional<Rect>& icon,
                                                       const std::optional<Rect>& notchScreen,
                                                       const std::optional<Rect>& notchRight,
                                                       const std::vector<Rect>& screens) {
    if (!icon || icon->width <= 0 || icon->height <= 0) return Hidden::offScreen;
    double largest = 0;
    for (const auto& screen : screens) largest = std::max(largest, overlap(*icon, screen));
    // The best single screen counts, not the sum. A 20 × 20 icon needs 200 of its 400; split
    // evenly over two screens it has exactly that on each and passes.
    if (largest < icon->width * icon->height * 0.5) return Hidden::offScreen;
    if (!notchScreen || !notchRight || notchRight->width <= 0) return std::nullopt;
    const Point centre{icon->x + icon->width / 2, icon->y + icon->height / 2};
    if (!notchScreen->contains(centre)) return std::nullopt;
    // The comparison is strict, so a centre exactly on the edge counts as visible. With the right
    // area starting at 900, a centre at 880 is hidden.
    if (notchRight->minX() > centre.x) return Hidden::behindNotch;
    return std::nullopt;
}

}  // namespace vel
