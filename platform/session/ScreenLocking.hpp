#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vel {

class Queue;

// Locks the screen of this computer's session and follows its lock state.
// Lives on the queue it was made for (the engine queue): both methods are
// called there and every callback runs there.
class ScreenLocking {
public:
    // locked: the session reported the lock; otherwise `why` says what failed.
    using LockDone = std::function<void(bool locked, const std::string& why)>;

    virtual ~ScreenLocking() = default;
    // Asks the session to lock and answers once the lock is reported, or
    // once it is clear that it will not be (a few seconds at most).
    virtual void lock(LockDone done) = 0;
    // Reports the lock state once it is read, then each change. Called once.
    virtual void watch(std::function<void(bool locked)> onChange) = 0;
};

// A computer whose session cannot be locked or watched: says so once and
// answers every request with a refusal.
std::unique_ptr<ScreenLocking> makeUnavailableScreenLocking();

}  // namespace vel
