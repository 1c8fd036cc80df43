#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "platform/power/PowerAssertion.hpp"

#include <memory>

namespace vel {

// Keeps this computer awake with its lid closed while a phone streams.
// Lives on the engine queue and owns that hold. Watches nothing yet (the
// hold is never taken): the power subsystem fills it in.
class LidWatch {
public:
    LidWatch(std::shared_ptr<Queue> queue, std::unique_ptr<PowerAssertion> hold)
        : queue_(std::move(queue)), hold_(std::move(hold)) {}

    void set(bool) { VEL_ON_QUEUE(*queue_); }

private:
    std::shared_ptr<Queue> queue_;
    std::unique_ptr<PowerAssertion> hold_;
};

}  // namespace vel
