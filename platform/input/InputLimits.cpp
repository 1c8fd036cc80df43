/*
 * Decides whether an event's numbers are too large or not finite, with one check per kind of
 * movement.
 */
#include "platform/input/InputLimits.hpp"

#include "platform/input/PointerGeometry.hpp"

#include <cmath>

namespace vel::InputLimits {
namespace {

// The limit itself still passes: a move of 1000000 is kept, 1000001 is not.
bool within(double value, double limit) { return std::isfinite(value) && std::fabs(value) <= limit; }

}  // namespace

bool isDropped(const InputEvent& event, Rect targetBounds) {
    if (const auto* move = event.as<InputEvent::MoveBy>()) return !within(move->dx, maxMove) || !within(move->dy, maxMove);
    // The fractions are turned into a point first, since the limit is in points.
    if (const auto* move = event.as<InputEvent::MoveTo>()) {
        const Point target = PointerGeometry::moveToTarget(move->x, move->y, targetBounds);
        return !within(target.x, maxMove) || !within(target.y, maxMove);
    }
    if (const auto* scroll = event.as<InputEvent::Scroll>())
        return !within(scroll->dx, maxScroll) || !within(scroll->dy, maxScroll);
    // Other events carry no distance to judge.
    return false;
}

}  // namespace vel::InputLimits
