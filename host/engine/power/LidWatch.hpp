#pragma once

#include "host/engine/displays/PhoneShaping.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "kit/base/Queue.hpp"
#include "platform/power/MachineState.hpp"
#include "platform/power/PowerAssertion.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vel {

// While a phone streams: every 2 s, whether the lid is closed with no
// display lit. Then this computer is kept from sleeping (it owns that hold)
// and LidChanged is announced, for the phone to be told. The display's
// shape follows too: when the phone's shape is wanted (nothing else lit) but
// missing, or there but no longer wanted, the display is shaped again and
// DisplaysReshaped announced, for the capture and the phone to follow it. A
// shape that cannot be made is tried once per state (the wish, the lit
// displays, the dark), not every 2 s. A tick whose displays cannot be read
// changes nothing. Lives on the engine queue. Headless runs and the test
// pattern watch nothing.
class LidWatch {
public:
    LidWatch(std::shared_ptr<Queue> queue, std::unique_ptr<PowerAssertion> hold, MachineState& machine,
             PhoneShaping& shaping, EngineLink& link, bool enabled);
    ~LidWatch();

    void set(bool on);
    bool holding() const { return hold_->isHeld(); }

private:
    void tick();
    void correctShape(std::size_t awake, bool dark);

    std::shared_ptr<Queue> queue_;
    std::unique_ptr<PowerAssertion> hold_;
    MachineState& machine_;
    PhoneShaping& shaping_;
    std::shared_ptr<EngineLink> link_;
    bool enabled_;
    TimerHandle timer_;
    bool dark_ = false;
    std::optional<bool> lastReading_;
    // The state whose phone shape could not be made.
    std::optional<std::string> refusedState_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vel
