#pragma once

#include "kit/protocol/messages/InputEnums.hpp"

namespace vel {

// Turns the phone's smooth scrolling, in points, into wheel clicks: X's
// core pointer has no smooth axes. One click per 50 points; what does not
// make a whole click is kept for the next step, so slow swipes still scroll,
// and the end of a gesture or of its momentum drops it. A plain value, used
// on the injector's queue.
class WheelAccumulator {
public:
    static constexpr double pointsPerClick = 50;

    // Clicks to post: positive vertical scrolls up (X button 4, else 5),
    // positive horizontal scrolls left (button 6, else 7).
    struct Clicks {
        int vertical = 0;
        int horizontal = 0;
        bool operator==(const Clicks&) const = default;
    };

    // Values must be finite and within the injector's limits.
    Clicks scroll(double dx, double dy, ScrollPhase phase);

    double remainderX() const { return remainderX_; }
    double remainderY() const { return remainderY_; }

private:
    double remainderX_ = 0;
    double remainderY_ = 0;
};

}  // namespace vel
