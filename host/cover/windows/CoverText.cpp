/*
 * Turns the cover's state and a given time into the notice's wording; the clock is passed in, so
 * the same input gives the same text.
 */
#include "host/cover/windows/CoverText.hpp"

#include "kit/base/VelText.hpp"

#include <algorithm>
#include <cmath>

namespace vel {

long long secondsToLock(WallClock::time_point locksAt, WallClock::time_point now) {
    const double left = std::chrono::duration<double>(locksAt - now).count();
    // 4.2 s left shows 5, and a time already 3 s past shows 1.
    return std::max(1LL, static_cast<long long>(std::ceil(left)));
}

CoverText coverText(const CoverState& state, WallClock::time_point now) {
    // While the phone is there, `locksAt` is ignored.
    if (!state.phoneLeft) return {VelText::translate("In use from iPhone"), ""};
    CoverText text{VelText::translate("iPhone disconnected"), ""};
    if (state.locksAt) {
        text.detail = VelText::filled("This computer locks in %@ s. Touch its keyboard or trackpad to lock it now.",
                                      std::to_string(secondsToLock(*state.locksAt, now)));
    } else {
        text.detail = VelText::translate("Locking this computer…");
    }
    return text;
}

}  // namespace vel
