#pragma once

#include "kit/base/Queue.hpp"
#include "platform/power/MachineState.hpp"
#include "platform/power/PowerAssertion.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vel {

// While a phone streams: every 2 s, whether the lid is closed with no
// display lit. Then this computer is kept from sleeping (it owns that hold)
// and the phone is told. Lives on the engine queue. Headless runs and the
// test pattern watch nothing.
class LidWatch {
public:
    struct Hooks {
        // A phone streams and has said what it wants.
        std::function<bool()> streaming;
        // The lid is dark (or lit again): tell the phone.
        std::function<void(bool dark)> noticeChanged;
        std::function<void(const std::string&)> log;
    };
    LidWatch(std::shared_ptr<Queue> queue, std::unique_ptr<PowerAssertion> hold, MachineState& machine, bool enabled,
             Hooks hooks);
    ~LidWatch();

    void set(bool on);
    bool holding() const { return hold_->isHeld(); }

private:
    void tick();

    std::shared_ptr<Queue> queue_;
    std::unique_ptr<PowerAssertion> hold_;
    MachineState& machine_;
    bool enabled_;
    Hooks hooks_;
    TimerHandle timer_;
    bool dark_ = false;
    std::optional<bool> lastReading_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vel
