#pragma once

#include "host/engine/HostSession.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>

namespace vel {

// The phone's input on this computer: touches, keys and gestures from the
// streaming phone, and the user activity that keeps or wakes the display.
// Lives on the engine queue. Does nothing yet: the input subsystem fills
// it in.
class InputHandler {
public:
    explicit InputHandler(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    void handle(HostSession&, const Bytes&) { VEL_ON_QUEUE(*queue_); }
    // Tells the system a user is active, at most once per `minInterval` seconds.
    void declareUserActivity(double) { VEL_ON_QUEUE(*queue_); }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
