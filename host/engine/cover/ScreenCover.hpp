#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>

namespace vel {

// Covers this computer's screen while a phone streams (the cover setting),
// and lifts it when the session ends. Lives on the engine queue. Covers
// nothing yet: the cover subsystem fills it in.
class ScreenCover {
public:
    explicit ScreenCover(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    // The cover setting changed (or the host started).
    void applySetting() { VEL_ON_QUEUE(*queue_); }
    void sessionStarted(bool /*drawsOwnPointer*/) { VEL_ON_QUEUE(*queue_); }
    void pointerChanged(bool /*drawsOwnPointer*/) { VEL_ON_QUEUE(*queue_); }
    void sessionEnded(bool /*onPurpose*/, bool /*leftApp*/) { VEL_ON_QUEUE(*queue_); }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
