#pragma once

#include "host/engine/displays/SharedDisplayChoice.hpp"
#include "host/engine/input/InputHandler.hpp"
#include "host/engine/input/PointerPlacement.hpp"
#include "host/engine/session/SessionPart.hpp"
#include "platform/input/InputInjecting.hpp"

#include <functional>

namespace vel {

// The phone's touches and keys. A session that starts on a locked or dark
// screen lights it first; nothing the phone held stays down after it.
class InputPart final : public SessionPart {
public:
    static constexpr double wakeIntervalAtStart = 5;

    InputPart(InputHandler& input, InputInjecting& injector) : input_(input), injector_(injector) {}

    std::vector<MessageType> handles() const override { return {MessageType::input}; }
    void start(const std::shared_ptr<PhoneLink>&, const SessionFacts& facts) override {
        if (facts.locked || facts.mainDisplayAsleep) input_.declareUserActivity(wakeIntervalAtStart);
    }
    void handle(MessageType, Bytes payload) override { input_.handle(payload); }
    void stop(EndReason) override { injector_.post(InputEvent(InputEvent::ReleaseAll{})); }

private:
    InputHandler& input_;
    InputInjecting& injector_;
};

// The pointer starts on the display the phone is shown.
class PointerPart final : public SessionPart {
public:
    PointerPart(PointerPlacement& placement, const SharedDisplayChoice& choice)
            : placement_(placement), choice_(choice) {}

    void start(const std::shared_ptr<PhoneLink>&, const SessionFacts& facts) override {
        placement_.place(choice_.displayToShare(*facts.request), std::nullopt);
    }

private:
    PointerPlacement& placement_;
    const SharedDisplayChoice& choice_;
};

}  // namespace vel
