#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>

namespace vel {

// The widgets' play/pause, next and previous, sent to this computer's
// media players. Lives on the main queue. Presses nothing yet: the status
// subsystem fills it in.
class MediaKeys {
public:
    enum Key { playPause = 0, next = 1, previous = 2 };

    explicit MediaKeys(std::shared_ptr<Queue> main) : main_(std::move(main)) {}

    void press(int) { VEL_ON_QUEUE(*main_); }

private:
    std::shared_ptr<Queue> main_;
};

}  // namespace vel
