#pragma once

#include "kit/base/Geometry.hpp"

#include <optional>
#include <vector>

namespace vel {

// Where the popover hangs when the icon was clicked on another screen's
// panel than the one it reports: all rectangles in global coordinates with
// the origin at the bottom left and y upwards. Pure.
struct MenuPlacement {
    struct Result {
        Rect icon;
        Rect screen;
        bool operator==(const Result&) const = default;
    };

    // The icon's rectangle and its screen, moved onto the screen whose top
    // strip holds the pointer when that is another screen; else unchanged.
    static Result icon(Rect icon, Rect on, std::optional<Point> pointer, const std::vector<Rect>& screens);
};

// Between Qt's coordinates (y down from the desktop's top) and the y-up ones
// above, for a desktop whose lowest edge is at `desktopBottom` in Qt's.
Rect flippedVertically(Rect rect, double desktopBottom);
Point flippedVertically(Point point, double desktopBottom);

}  // namespace vel
