/*
 * Works out pointer positions from rectangles: it pulls a stray point back onto a display, turns
 * fractions of a display into a point, and finds a spot on a given rectangle. Each result depends
 * on the arguments alone, so the functions can be called in any order.
 */
#include "platform/input/PointerGeometry.hpp"

#include <algorithm>

namespace vel::PointerGeometry {
namespace {

// Zero inside the rectangle; outside, each axis adds only its overshoot. For a 100 by 100
// rectangle at the origin, (130, 140) gives 30² + 40² = 2500. Squares compare like distances, so
// no root is taken.
double distanceSquared(Point p, Rect r) {
    const double dx = std::max({0.0, r.minX() - p.x, p.x - r.maxX()});
    const double dy = std::max({0.0, r.minY() - p.y, p.y - r.maxY()});
    return dx * dx + dy * dy;
}

// With minX 0 and maxX 1920, an x of 2500 becomes 1919 and an x of -5 becomes 0.
Point clampInto(Point p, Rect r) {
    return {std::min(r.maxX() - 1, std::max(r.minX(), p.x)), std::min(r.maxY() - 1, std::max(r.minY(), p.y))};
}

bool hasArea(Rect r) { return r.width > 0 && r.height > 0; }

}  // namespace

Point clampToDisplays(Point p, const std::vector<Rect>& displays, Rect fallback) {
    if (std::any_of(displays.begin(), displays.end(), [&](const Rect& d) { return d.contains(p); })) return p;
    if (displays.empty()) return clampInto(p, fallback);
    const Rect* best = &displays.front();
    double bestMeasure = distanceSquared(p, *best);
    for (const auto& display : displays) {
        const double measure = distanceSquared(p, display);
        if (measure < bestMeasure) {
            best = &display;
            bestMeasure = measure;
        }
    }
    return clampInto(p, *best);
}

// The result is not clamped: on a display 1920 wide at 0, x = 0.5 gives 960 and x = 1 gives 1920,
// the right edge itself.
Point moveToTarget(double x, double y, Rect shown) {
    return {shown.minX() + shown.width * x, shown.minY() + shown.height * y};
}

std::optional<Point> placementTarget(Rect rect, std::optional<Rect> previous, Point location) {
    if (!hasArea(rect) || rect.contains(location)) return std::nullopt;
    // The centre serves when there is no usable previous rectangle or the pointer was not on it.
    Point fraction{0.5, 0.5};
    if (previous && hasArea(*previous) && previous->contains(location))
        fraction = {(location.x - previous->minX()) / previous->width, (location.y - previous->minY()) / previous->height};
    // From (50, 50) on a 200 by 100 rectangle at the origin the fraction is (0.25, 0.5), which on
    // a 400 by 400 one at (1000, 0) gives (1100, 200).
    return Point{std::min(rect.maxX() - 1, rect.minX() + rect.width * fraction.x),
                 std::min(rect.maxY() - 1, rect.minY() + rect.height * fraction.y)};
}

}  // namespace vel::PointerGeometry
