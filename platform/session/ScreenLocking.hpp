#pragma once

#include <memory>

namespace vel {

// Locks the screen of this computer's session.
class ScreenLocking {
public:
    virtual ~ScreenLocking() = default;
    // Asks the session to lock; returns false when that could not even be asked.
    virtual bool lock() = 0;
};

// Until the session back end exists: says once that locking is not available.
std::unique_ptr<ScreenLocking> makeUnavailableScreenLocking();

}  // namespace vel
