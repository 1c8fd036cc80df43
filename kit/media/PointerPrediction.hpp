#pragma once

#include "kit/base/Geometry.hpp"

#include <limits>
#include <optional>

namespace vel {

// Phone side: where to draw the Mac's pointer. The user's own moves apply at
// once; positions the Mac reports are held back until the user has been
// still for settleInterval, then the newest one is applied, so the pointer
// neither lags nor jumps back. Positions are fractions of the streamed area
// (0 … 1 from the left and top edges). Times are the caller's monotonic
// seconds. A plain value for one thread.
class PointerPrediction {
public:
    static constexpr double settleInterval = 0.25;

    // A relative move in the units of `display`; nothing before the first
    // position or for an empty display.
    void moved(double dx, double dy, Size display, double now);
    // An absolute move.
    void moved(Point to, double now);
    // A position from the Mac; true when the drawn position changed.
    bool reported(Point position, double now);
    // Applies a held-back report once its time has come; true when the drawn
    // position changed.
    bool settle(double now);
    bool isSettling() const { return pending_.has_value(); }
    // Typing hides the pointer until the Mac reports a real movement.
    void typed() { hiddenByTyping_ = true; }

    std::optional<Point> position() const { return position_; }
    bool hiddenByTyping() const { return hiddenByTyping_; }

private:
    bool apply(Point target);

    std::optional<Point> position_;
    bool hiddenByTyping_ = false;
    double lastLocalMove_ = -std::numeric_limits<double>::infinity();
    std::optional<Point> pending_;
};

}  // namespace vel
