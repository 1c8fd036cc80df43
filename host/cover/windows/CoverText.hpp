#pragma once

#include "host/cover/CoverDisplay.hpp"

#include <optional>
#include <string>

namespace vel {

// What the cover shows: in use, or the phone gone with a countdown to the
// lock (or locking now).
struct CoverState {
    bool phoneLeft = false;
    std::optional<WallClock::time_point> locksAt;
    bool operator==(const CoverState&) const = default;
};

// The cover's texts for `state` at `now`, translated.
struct CoverText {
    std::string title;
    // Empty while in use.
    std::string detail;
};
CoverText coverText(const CoverState& state, WallClock::time_point now);

// Whole seconds to the lock, rounded up and never below 1: the notice never
// promises a lock "in 0 s".
long long secondsToLock(WallClock::time_point locksAt, WallClock::time_point now);

}  // namespace vel
