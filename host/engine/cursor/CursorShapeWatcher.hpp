#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/media/CursorShape.hpp"

#include <functional>
#include <memory>

namespace vel {

// Watches the pointer's picture for the streaming phone and reports each
// new one. Lives on the main queue; reports go to `onShape` there. Reports
// nothing yet: the cursor subsystem fills it in.
class CursorShapeWatcher {
public:
    using Report = std::function<void(CursorShape shape)>;

    CursorShapeWatcher(std::shared_ptr<Queue> main, Report onShape)
        : main_(std::move(main)), onShape_(std::move(onShape)) {}

    void start() { VEL_ON_QUEUE(*main_); }
    void stop() { VEL_ON_QUEUE(*main_); }

private:
    std::shared_ptr<Queue> main_;
    Report onShape_;
};

}  // namespace vel
