#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>

namespace vel {

// Watches for system prompts (a password dialog over the session) while a
// phone streams. Lives on the main queue. Watches nothing yet: the lock
// subsystem fills it in.
class PromptWatch {
public:
    explicit PromptWatch(std::shared_ptr<Queue> main) : main_(std::move(main)) {}

    void set(bool) { VEL_ON_QUEUE(*main_); }

private:
    std::shared_ptr<Queue> main_;
};

}  // namespace vel
