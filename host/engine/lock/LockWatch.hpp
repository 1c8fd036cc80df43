#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>

namespace vel {

// This computer's lock state as the streaming phone sees it: watched while
// a phone streams, with the lock screen shown on the phone when the user
// wants it. Lives on the engine queue. Watches nothing yet (the screen
// counts as unlocked): the lock subsystem fills it in.
class LockWatch {
public:
    explicit LockWatch(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    void sessionStarted() { VEL_ON_QUEUE(*queue_); }
    void sessionEnded() { VEL_ON_QUEUE(*queue_); }
    // The lock-screen-on-phone setting changed.
    void applyLockScreenMode() { VEL_ON_QUEUE(*queue_); }
    // The lock the phone has been told of.
    bool lockReportedToPhone() const { return false; }
    bool screenLocked() const { return false; }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
