/*
 * Keeps the drawn pointer position, letting local moves win over remote reports for a while.
 * moved() stamps the time; reported() applies a position at once or stores it in pending_;
 * settle(), which the caller must keep calling, applies the stored one later. Once a position
 * exists, both go through apply(), which may also unhide the pointer.
 */
#include "kit/media/PointerPrediction.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vel {

namespace {

Point clamped(Point p) { return {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)}; }

// A thousandth of the area: below that a report is jitter, not a movement
// that should bring back a pointer hidden by typing.
constexpr double realMovement = 0.001;

}  // namespace

void PointerPrediction::moved(double dx, double dy, Size display, double now) {
    // The negated comparisons also turn away a NaN size, which would otherwise spoil the position.
    if (!(display.width > 0) || !(display.height > 0) || !position_) return;
    position_ = clamped({position_->x + dx / display.width, position_->y + dy / display.height});
    lastLocalMove_ = now;
}

void PointerPrediction::moved(Point to, double now) {
    position_ = clamped(to);
    lastLocalMove_ = now;
}

// Callers make sure that position_ is set. A shift from 0.5 to 0.5005 moves the pointer but leaves
// it hidden.
bool PointerPrediction::apply(Point target) {
    if (target == *position_) return false;
    if (std::abs(target.x - position_->x) > realMovement || std::abs(target.y - position_->y) > realMovement) {
        hiddenByTyping_ = false;
    }
    position_ = target;
    return true;
}

bool PointerPrediction::reported(Point position, double now) {
    if (!position_) {
        pending_.reset();
        position_ = position;
        return true;
    }
    // The initial time of minus infinity lets reports through until the first local move.
    if (now - lastLocalMove_ > settleInterval) {
        pending_.reset();
        return apply(position);
    }
    pending_ = position;
    return false;
}

bool PointerPrediction::settle(double now) {
    if (!pending_) return false;
    if (!position_) {
        position_ = std::exchange(pending_, std::nullopt);
        return true;
    }
    if (now - lastLocalMove_ <= settleInterval) return false;
    const Point target = *std::exchange(pending_, std::nullopt);
    return apply(target);
}

}  // namespace vel
