#pragma once

#include "kit/base/Geometry.hpp"

namespace vel {

// One finger on a touch engine, in the view's points (y down) and the
// caller's seconds.
struct TrackedTouch {
    Point start;         // where it touched down
    Point last;          // its latest position
    double lastTime = 0; // time of the latest report
    double speed = 0;    // points per second; smoothed by the trackpad engine only
};

}  // namespace vel
