#pragma once

#include "host/engine/power/LidWatch.hpp"
#include "host/engine/session/SessionPart.hpp"

namespace vel {

// The lid watch runs while a phone streams.
class LidPart final : public SessionPart {
public:
    explicit LidPart(LidWatch& lid) : lid_(lid) {}

    void start(const std::shared_ptr<PhoneLink>&, const SessionFacts&) override { lid_.set(true); }
    void stop(EndReason) override { lid_.set(false); }

private:
    LidWatch& lid_;
};

}  // namespace vel
