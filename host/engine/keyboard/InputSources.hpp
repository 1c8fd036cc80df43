#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>

namespace vel {

// The input sources (keyboard layouts) the phone may switch this computer
// to. Lives on the engine queue. Switches nothing yet: the keyboard
// subsystem fills it in.
class InputSources {
public:
    explicit InputSources(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    void select(const Bytes&) { VEL_ON_QUEUE(*queue_); }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
