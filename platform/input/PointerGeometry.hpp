#pragma once

#include "kit/base/Geometry.hpp"

#include <optional>
#include <vector>

namespace vel {

// Where the pointer goes, in global display coordinates (points, which on
// X are the root window's pixels). Pure; thread-safe.
namespace PointerGeometry {

// The point `p` when a display contains it; else `p` pulled onto the
// nearest display (ties to the earlier one), or onto `fallback` when there
// is no display, one pixel inside its right and bottom edges.
Point clampToDisplays(Point p, const std::vector<Rect>& displays, Rect fallback);

// An absolute move: (x, y) are fractions of the shown display.
Point moveToTarget(double x, double y, Rect shown);

// Where to put the pointer so that it is on `rect`, keeping its relative
// place when it was on `previous`; none when it is already on `rect` or
// `rect` is empty.
std::optional<Point> placementTarget(Rect rect, std::optional<Rect> previous, Point location);

}  // namespace PointerGeometry
}  // namespace vel
