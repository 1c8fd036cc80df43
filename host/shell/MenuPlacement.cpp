/*
 * Works out whether the pointer contradicts the screen the icon reports, and if so carries the
 * icon's rectangle to the pointer's screen.
 */
#include "host/shell/MenuPlacement.hpp"

#include <algorithm>

namespace vel {

namespace {

constexpr double pointerSlack = 4;
constexpr double panelHeight = 24;

Rect grown(Rect r, double by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

// Closed on every side, so a pointer on the far edges counts too.
bool holds(Rect r, Point p) { return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY(); }

}  // namespace

MenuPlacement::Result MenuPlacement::icon(Rect icon, Rect on, std::optional<Point> pointer,
                                          const std::vector<Rect>& screens) {
    const Result unchanged{icon, on};
    if (!pointer) return unchanged;
    const Point p = *pointer;
    if (holds(grown(icon, pointerSlack), p)) return unchanged;
    auto found = std::find_if(screens.begin(), screens.end(), [&](const Rect& s) {
        // A pointer pushed against the top has y equal to maxY(), which must still count as on
        // this screen.
        const bool onTopEdge = p.y == s.maxY() && p.x >= s.minX() && p.x < s.maxX();
        return s.contains(p) || onTopEdge;
    });
    if (found == screens.end()) return unchanged;
    const Rect screen = *found;
    if (screen == on) return unchanged;
    // With maxY() 1080 and an icon 22 high, the strip is 24 + 4 deep, so a pointer below y 1052
    // changes nothing.
    if (p.y < screen.maxY() - std::max(panelHeight, icon.height) - pointerSlack) return unchanged;
    // Keeps the distances from the right and top edges: an icon at x 1800 on a screen ending at
    // 1920 lands at 4360 on one ending at 4480.
    const Rect moved{screen.maxX() - (on.maxX() - icon.minX()), screen.maxY() - (on.maxY() - icon.minY()), icon.width,
                     icon.height};
    return {moved, screen};
}

// Its own inverse: with the bottom at 1080, a rectangle 20 high at y 0 goes to 1060, and back to
// 0.
Rect flippedVertically(Rect rect, double desktopBottom) {
    return {rect.x, desktopBottom - rect.y - rect.height, rect.width, rect.height};
}

Point flippedVertically(Point point, double desktopBottom) { return {point.x, desktopBottom - point.y}; }

}  // namespace vel
