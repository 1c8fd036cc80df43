#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>

namespace vel {

// Tells the streaming phone this computer's keyboard layout and its
// changes. Lives on the main queue. Reports nothing yet: the keyboard
// subsystem fills it in.
class KeyboardLayoutReports {
public:
    explicit KeyboardLayoutReports(std::shared_ptr<Queue> main) : main_(std::move(main)) {}

    void start() { VEL_ON_QUEUE(*main_); }

private:
    std::shared_ptr<Queue> main_;
};

}  // namespace vel
