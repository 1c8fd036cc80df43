#pragma once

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
    using Action = std::function<void(Capability&)>;

    MainQueuePart(std::shared_ptr<Queue> main, std::weak_ptr<Capability> capability, Action start, Action stop)
            : main_(std::move(main)),
              capability_(std::move(capability)),
              start_(std::move(start)),
              stop_(std::move(stop)) {}

    void start(const std::shared_ptr<PhoneLink>&, const SessionFacts&) override { post(start_); }
    void stop(EndReason) override { post(stop_); }

private:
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

}  // namespace vel
