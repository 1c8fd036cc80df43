#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace vel {

using CoverWindowIDs = std::set<std::uint32_t>;
using WallClock = std::chrono::system_clock;

// The cover on the computer's own screens: black windows over every screen
// that leave the phone's picture alone, the pointer hidden beneath them,
// and the notice of a phone that went away. Lives on the main queue: every
// call is made there and both callbacks run there.
class CoverDisplay {
public:
    virtual ~CoverDisplay() = default;

    // Told the new window numbers when screens came or went while covering.
    virtual void setOnChange(std::function<void(CoverWindowIDs)> onChange) = 0;
    // Told when the cover stepped aside for a prompt (true) or came back.
    virtual void setOnPrompt(std::function<void(bool shown)> onPrompt) = 0;

    // Puts the cover up (or keeps it up) and returns its window numbers.
    virtual CoverWindowIDs cover() = 0;
    // Takes down everything the cover put up; harmless when uncovered.
    virtual void uncover() = 0;
    // Whether the phone draws its own pointer, so the computer's should hide;
    // it shows anyway while the cover steps aside.
    virtual void setPointerHidden(bool hidden) = 0;
    // The phone went away: a countdown to `locksAt`, or "locking" without it.
    // The phone coming back (false) also ends lockRequested.
    virtual void setPhoneLeft(bool phoneLeft, std::optional<WallClock::time_point> locksAt) = 0;
    // The computer is being locked: the screen locker's window must win, so
    // the cover stops climbing over new windows until the next cover.
    virtual void lockRequested() = 0;
    // The lock was refused or never reported: the cover climbs again over
    // whatever came up meanwhile, as it did before the request.
    virtual void lockFailed() = 0;
};

}  // namespace vel
