#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// What the host finds out about this computer for the phone: its network
// hardware addresses (for waking it). Lives on the engine queue. Finds
// nothing yet: the status subsystem fills it in.
class MacProbes {
public:
    explicit MacProbes(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    std::optional<std::vector<std::string>> macAddresses() {
        VEL_ON_QUEUE(*queue_);
        return std::nullopt;
    }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
