#include "host/engine/displays/DisplayFollow.hpp"

#include "kit/base/QueueAffinity.hpp"

namespace vel {

std::shared_ptr<DisplayFollow> DisplayFollow::make(std::shared_ptr<Queue> queue,
                                                   std::shared_ptr<DisplaySession> session, Hooks hooks) {
    return std::shared_ptr<DisplayFollow>(new DisplayFollow(std::move(queue), std::move(session), std::move(hooks)));
}

DisplayFollow::DisplayFollow(std::shared_ptr<Queue> queue, std::shared_ptr<DisplaySession> session, Hooks hooks)
        : queue_(std::move(queue)),
          session_(std::move(session)),
          hooks_(std::move(hooks)),
          facts_(session_->facts()),
          partsMadeFor_(facts_.connection) {}

void DisplayFollow::start() {
    VEL_ON_QUEUE(*queue_);
    std::weak_ptr<DisplayFollow> weak = weak_from_this();
    watch_ = session_->subscribe([weak, queue = queue_](const DisplayFacts& facts) {
        queue->async([weak, facts] {
            if (auto follow = weak.lock()) follow->changed(facts);
        });
    });
    // What changed between construction and now.
    changed(session_->facts());
}

void DisplayFollow::reachIfLost() {
    VEL_ON_QUEUE(*queue_);
    if (!facts_.connected) session_->reachNow();
}

void DisplayFollow::changed(const DisplayFacts& facts) {
    VEL_ON_QUEUE(*queue_);
    const auto previous = std::exchange(facts_, facts);
    if (!facts.connected) {
        if (previous.connected) hooks_.lost();
        return;
    }
    if (facts.connection != partsMadeFor_) {
        partsMadeFor_ = facts.connection;
        hooks_.back();
    } else if (facts.displays != previous.displays) {
        hooks_.moved();
    }
}

}  // namespace vel
