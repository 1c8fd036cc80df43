#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vel {

// The router's port mapping for the listener and the public address it
// gives (the reach-anywhere setting). Lives on the engine queue. Maps
// nothing yet: the reachability subsystem fills it in.
class PortMapping {
public:
    explicit PortMapping(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    // The setting or the listener's port changed.
    void apply() { VEL_ON_QUEUE(*queue_); }
    std::optional<std::string> publicAddress() const { return std::nullopt; }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
