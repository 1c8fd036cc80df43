#pragma once

#include "host/engine/displays/DisplayShaping.hpp"
#include "host/engine/session/SessionPart.hpp"

namespace vel {

// Whether the displays were reshaped for the phone that started last: owned
// by its displays part, read by the picture's start.
struct PhoneShapeFact {
    bool reshaped = false;
};

// The displays' share of a session: shaped for the phone as it starts
// (whether they were is the fact `reshapedForPhone`), and put back as it
// ends, at once when the user ended it, else after a while, in case the
// phone comes back.
class DisplaysPart final : public SessionPart {
public:
    DisplaysPart(DisplayShaping& shaping, PhoneShapeFact& fact) : shaping_(shaping), fact_(fact) {}

    void start(const std::shared_ptr<PhoneLink>&, const SessionFacts& facts) override {
        fact_.reshaped = shaping_.apply(*facts.request);
    }
    void stop(EndReason reason) override {
        fact_.reshaped = false;
        shaping_.scheduleRestore(reason == EndReason::onPurpose ? 0 : reason == EndReason::leftApp ? 10 : 60);
    }

private:
    DisplayShaping& shaping_;
    PhoneShapeFact& fact_;
};

}  // namespace vel
