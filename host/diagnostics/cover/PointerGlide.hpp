#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/base/Queue.hpp"

#include <functional>
#include <vector>

namespace vel {

// A pointer move of the cover self-test in eight steps, as the phone makes
// it (the host's own device) or as a person at the computer does.
struct PointerGlide {
    std::vector<Point> steps;  // from the stored start, the last one the target
    Point startAfter;          // the stored start for the next glide
};

// The phone's glide moves the stored start to the target; a person's
// leaves it alone, since the phone still believes the pointer is where it
// put it. Steps go from the stored start, never the pointer's real place.
PointerGlide planGlide(bool asPhone, Point storedStart, Point target);

// Moves through `glide`'s steps with `move`, 12 ms apart on `queue`, then
// runs `done` there, 12 ms after the last step.
void runGlide(const PointerGlide& glide, Queue& queue, std::function<void(Point)> move, std::function<void()> done);

}  // namespace vel
