#pragma once

#include "host/engine/HostSession.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/mac/FrontAppInfo.hpp"
#include "kit/protocol/messages/MessageType.hpp"

#include <memory>

namespace vel {

// The phone's questions about applications and displays: the app list,
// icons, opening an app, display previews, and the frontmost app. Lives on
// the engine queue. Answers nothing yet (the frontmost app is empty): the
// apps subsystem fills it in.
class AppRequests {
public:
    explicit AppRequests(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    void handle(MessageType, const Bytes&, HostSession&) { VEL_ON_QUEUE(*queue_); }
    // The streaming session ended: a preview in progress is dropped.
    void cancelPreviewTask() { VEL_ON_QUEUE(*queue_); }
    FrontAppInfo frontmostApp() {
        VEL_ON_QUEUE(*queue_);
        return {};
    }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
