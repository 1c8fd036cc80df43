#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "host/engine/session/SessionPart.hpp"
#include "kit/base/Queue.hpp"

#include <functional>
#include <memory>

namespace vel {

// A part whose capability lives on the main queue (the pointer's picture,
// the keyboard's layouts, the prompt watch): its start and stop are posted
// there, and do nothing once the capability is gone.
template <typename Capability>
class MainQueuePart final : public SessionPart {
public:
    using Step = void (Capability::*)();
    using Switch = void (Capability::*)(bool on);

    // `start` as the session starts; `stop`, if any, as it ends.
    MainQueuePart(std::shared_ptr<Queue> main, std::weak_ptr<Capability> capability, Step start, Step stop = nullptr)
            : MainQueuePart(std::move(main), std::move(capability), action(start), action(stop)) {}
    // Switched on as the session starts, off as it ends.
    MainQueuePart(std::shared_ptr<Queue> main, std::weak_ptr<Capability> capability, Switch set)
            : MainQueuePart(std::move(main), std::move(capability), [set](Capability& c) { (c.*set)(true); },
                            [set](Capability& c) { (c.*set)(false); }) {}

    void start(const std::shared_ptr<PhoneLink>&, const SessionFacts&) override { post(start_); }
    void stop(EndReason) override { post(stop_); }

private:
    using Action = std::function<void(Capability&)>;

    MainQueuePart(std::shared_ptr<Queue> main, std::weak_ptr<Capability> capability, Action start, Action stop)
            : main_(std::move(main)),
              capability_(std::move(capability)),
              start_(std::move(start)),
              stop_(std::move(stop)) {}

    static Action action(Step step) {
        if (!step) return {};
        return [step](Capability& c) { (c.*step)(); };
    }
    void post(const Action& action) {
        if (!action) return;
        main_->async([capability = capability_, action] {
            if (auto held = capability.lock()) action(*held);
        });
    }

    std::shared_ptr<Queue> main_;
    std::weak_ptr<Capability> capability_;
    Action start_;
    Action stop_;
};

// A main-queue capability that a streaming phone's session keeps going:
// once the display server is back and every part has reconnected, and only
// while a phone streams with a request, `start` is posted to the main queue
// again, to read from the new server. Added as the capability is made.
template <typename Capability>
void restartWhenDisplayServerReady(EngineLink& link, std::shared_ptr<Queue> main, std::weak_ptr<Capability> capability,
                                   void (Capability::*start)()) {
    link.events().on<events::DisplayServerReady>([&link, main = std::move(main), capability, start] {
        if (!link.facts().streamingWithRequest()) return;
        main->async([capability, start] {
            if (auto held = capability.lock()) ((*held).*start)();
        });
    });
}

}  // namespace vel
