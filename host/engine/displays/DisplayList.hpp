#pragma once

#include "host/engine/EngineTypes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>
#include <vector>

namespace vel {

// This computer's active displays and whether the main one sleeps. Lives
// on the engine queue. Lists nothing yet: the displays subsystem fills it in.
class DisplayList {
public:
    explicit DisplayList(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    std::vector<ListedDisplay> list() {
        VEL_ON_QUEUE(*queue_);
        return {};
    }
    bool mainDisplayAsleep() {
        VEL_ON_QUEUE(*queue_);
        return false;
    }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
