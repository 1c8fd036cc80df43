#pragma once

#include "kit/base/Geometry.hpp"

#include <optional>

namespace vel {

// A two-finger scroll: whether one runs, how fast it went lately, and the
// coasting after a flick. Velocities are points used as vectors, in scroll
// units per second.
struct ScrollTracker {
    bool active = false;            // a scroll has begun and not yet ended
    Point velocity;                 // smoothed while the fingers scroll
    std::optional<Point> momentum;  // the coasting velocity; none when not coasting
    double lastTime = 0;            // latest scroll report; 0 means none yet
    double lastTick = 0;            // latest momentum step
};

}  // namespace vel
