#pragma once

#include "host/media/CursorShapeWatcher.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/media/CursorShape.hpp"

#include <functional>
#include <memory>

namespace vel {

// The streaming phone's reports of the pointer's picture. Lives on the main
// queue; the watcher (none where the pointer cannot be watched, as with the
// test pattern) calls `onShape` on its own queue, so the report must hop to
// wherever it is sent from.
class CursorShapeReports {
public:
    using Report = std::function<void(CursorShape shape)>;

    CursorShapeReports(std::shared_ptr<Queue> main, std::shared_ptr<CursorShapeWatcher> watcher, Report onShape)
        : main_(std::move(main)), watcher_(std::move(watcher)), onShape_(std::move(onShape)) {}

    void start() {
        VEL_ON_QUEUE(*main_);
        if (!watcher_) return;
        watcher_->setOnChange(onShape_);
        watcher_->start();
    }
    void stop() {
        VEL_ON_QUEUE(*main_);
        if (watcher_) watcher_->stop();
    }

private:
    std::shared_ptr<Queue> main_;
    std::shared_ptr<CursorShapeWatcher> watcher_;
    Report onShape_;
};

}  // namespace vel
