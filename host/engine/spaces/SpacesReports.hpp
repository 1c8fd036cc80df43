#pragma once

#include "host/engine/HostSession.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <cstdint>
#include <memory>

namespace vel {

// This computer's desktops (spaces): reported to the streaming phone while
// it streams, and switched at its request. Lives on the engine queue.
// Does nothing yet: the spaces subsystem fills it in.
class SpacesReports {
public:
    explicit SpacesReports(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    void start(HostSession&) { VEL_ON_QUEUE(*queue_); }
    void stop() { VEL_ON_QUEUE(*queue_); }
    // Sends the current list now.
    void report() { VEL_ON_QUEUE(*queue_); }
    // The phone's showSpace message.
    void show(const Bytes&) { VEL_ON_QUEUE(*queue_); }
    // The widgets' show-space command.
    void showByCommand(std::uint64_t) { VEL_ON_QUEUE(*queue_); }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
