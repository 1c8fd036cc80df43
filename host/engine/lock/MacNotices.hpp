#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>
#include <string>

namespace vel {

// What the host tells the streaming phone about this computer's state (the
// display waking, a prompt, the lock) and the desktop notification that
// input needs a permission. Lives on the engine queue. Tells nothing yet:
// the lock subsystem fills it in.
class MacNotices {
public:
    explicit MacNotices(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    // Sends the current notice to the streaming phone.
    void send() { VEL_ON_QUEUE(*queue_); }
    void postAccessibilityNotification(const std::string&) { VEL_ON_QUEUE(*queue_); }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
