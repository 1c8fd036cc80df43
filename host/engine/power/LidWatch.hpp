#pragma once

#include "kit/base/Queue.hpp"
#include "platform/power/MachineState.hpp"
#include "platform/power/PowerAssertion.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// While a phone streams: every 2 s, whether the lid is closed with no
// display lit. Then this computer is kept from sleeping (it owns that hold)
// and the phone is told. The display's shape follows too: when the phone's
// shape is wanted (nothing else lit) but missing, or there but no longer
// wanted, the display is shaped again, and the capture and the phone follow
// it. A shape that cannot be made is tried once per state (the wish, the
// lit displays, the dark), not every 2 s. Lives on the engine queue.
// Headless runs and the test pattern watch nothing.
class LidWatch {
public:
    struct Hooks {
        // A phone streams and has said what it wants.
        std::function<bool()> streaming;
        // The lid is dark (or lit again): tell the phone.
        std::function<void(bool dark)> noticeChanged;
        // Whether the streaming phone's display wants the phone's shape now,
        // and whether it has it.
        std::function<bool()> wantsPhoneShape;
        std::function<bool()> phoneShaped;
        // Shapes the display for the streaming phone; true when it changed.
        std::function<bool()> applyShape;
        // The shape changed: capture restarts and the phone hears of it.
        std::function<void()> reshaped;
        std::function<void(const std::string&)> log;
    };
    LidWatch(std::shared_ptr<Queue> queue, std::unique_ptr<PowerAssertion> hold, MachineState& machine, bool enabled,
             Hooks hooks);
    ~LidWatch();

    void set(bool on);
    bool holding() const { return hold_->isHeld(); }

private:
    void tick();
    void correctShape(std::size_t awake, bool dark);

    std::shared_ptr<Queue> queue_;
    std::unique_ptr<PowerAssertion> hold_;
    MachineState& machine_;
    bool enabled_;
    Hooks hooks_;
    TimerHandle timer_;
    bool dark_ = false;
    std::optional<bool> lastReading_;
    // The state whose phone shape could not be made.
    std::optional<std::string> refusedState_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vel
