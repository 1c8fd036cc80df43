#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>

namespace vel {

// Keeps this computer registered with the relay so phones reach it from
// away, handing each relayed connection to the engine. Lives on the engine
// queue. Registers nothing yet: the reachability subsystem fills it in.
class RelayAgent {
public:
    explicit RelayAgent(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    // The relay settings changed (or the host started).
    void restart() { VEL_ON_QUEUE(*queue_); }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
