#pragma once

#include "host/engine/session/SessionPart.hpp"

#include <functional>

namespace vel {

// A session's one-off step at its place in the part list: something the
// phone is told as it starts, which ends with it by itself.
class StepPart final : public SessionPart {
public:
    using Step = std::function<void(const std::shared_ptr<PhoneLink>& phone, const SessionFacts& facts)>;

    explicit StepPart(Step step) : step_(std::move(step)) {}

    void start(const std::shared_ptr<PhoneLink>& phone, const SessionFacts& facts) override { step_(phone, facts); }

private:
    Step step_;
};

}  // namespace vel
