/*
 * Turns the display session's facts into events for the parts that use the display server. Each
 * report hops to the engine queue, where it is compared with the last one seen. Losing the
 * connection is announced once, a new connection leads to a reconnect and then a ready event, and
 * changed displays on the same connection get an event of their own.
 */
#include "host/engine/displays/DisplayFollow.hpp"

#include "host/engine/session/HostEvents.hpp"
#include "kit/base/QueueAffinity.hpp"

namespace vel {

std::shared_ptr<DisplayFollow> DisplayFollow::make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main,
                                                   std::shared_ptr<DisplaySession> session, EngineLink& link) {
    return std::shared_ptr<DisplayFollow>(new DisplayFollow(std::move(queue), std::move(main), std::move(session), link));
}

DisplayFollow::DisplayFollow(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main,
                             std::shared_ptr<DisplaySession> session, EngineLink& link)
        : queue_(std::move(queue)),
          main_(std::move(main)),
          session_(std::move(session)),
          link_(link.keep()),
          facts_(session_->facts()),
          partsMadeFor_(facts_.connection) {}

void DisplayFollow::start() {
    VEL_ON_QUEUE(*queue_);
    std::weak_ptr<DisplayFollow> weak = weak_from_this();
    // Subscribed before the catch-up call below, so no change falls between the two. A change that
    // arrives both ways compares equal the second time and announces nothing.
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
        if (previous.connected) link_->events().announce<events::DisplayServerLost>();
        return;
    }
    // Compared with the connection the parts use, not with the previous facts, as a loss may lie
    // between. Parts made for connection 3 reconnect when 4 appears; displays that changed along
    // with it get no separate event.
    if (facts.connection != partsMadeFor_) {
        partsMadeFor_ = facts.connection;
        back();
    } else if (facts.displays != previous.displays) {
        link_->events().announce<events::DisplaysMoved>();
    }
}

void DisplayFollow::back() {
    link_->events().announce<events::DisplayServerBack>();
    // What the parts reconnect on the main queue was posted there just now:
    // once this hop has passed it, everything is on the new server.
    std::weak_ptr<DisplayFollow> weak = weak_from_this();
    main_->async([weak, queue = queue_] {
        queue->async([weak] {
            if (auto follow = weak.lock()) follow->link_->events().announce<events::DisplayServerReady>();
        });
    });
}

}  // namespace vel
