/*
 * Adds each scroll step to a remainder per axis and takes the whole wheel clicks out of it.
 */
#include "platform/input/WheelAccumulator.hpp"

#include <cmath>

namespace vel {

WheelAccumulator::Clicks WheelAccumulator::scroll(double dx, double dy, ScrollPhase phase) {
    const double totalX = remainderX_ + dx;
    const double totalY = remainderY_ + dy;
    // Truncation treats both directions alike: 120 points give 2 clicks and leave 20, -70 give -1
    // and leave -20.
    const double clicksX = std::trunc(totalX / pointsPerClick);
    const double clicksY = std::trunc(totalY / pointsPerClick);
    remainderX_ = totalX - clicksX * pointsPerClick;
    remainderY_ = totalY - clicksY * pointsPerClick;
    // Dropped only after the clicks are counted, so the last step still scrolls.
    if (phase == ScrollPhase::ended || phase == ScrollPhase::momentumEnded) remainderX_ = remainderY_ = 0;
    return {static_cast<int>(clicksY), static_cast<int>(clicksX)};
}

}  // namespace vel
