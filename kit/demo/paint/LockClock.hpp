#pragma once

#include <string>

namespace vel {

// The lock screen's date line and big time.
struct LockClock {
    std::string date;
    std::string time;
    bool operator==(const LockClock&) const = default;
};

// Reads an owner's menu-bar clock text as the lock screen shows it: the time
// is the first space-separated word holding a colon ("9:41" when none does),
// the date the words before it joined by single spaces, or the whole text
// when no word holds a colon.
LockClock splitLockClock(const std::string& clock);

}  // namespace vel
