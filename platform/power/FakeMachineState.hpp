/*
 * Answers the machine-state questions from a plain struct shared with the test. The test keeps its
 * pointer to the struct and changes fields between calls; answers are read from it at the time of
 * the call, with no caching and no locking.
 */
#pragma once

#include "platform/power/MachineState.hpp"

#include <algorithm>
#include <memory>

namespace vel {

// Hardware state that the test sets.
class FakeMachineState final : public MachineState {
public:
    struct Control {
        bool lidClosed = false;
        bool onBattery = false;
        // One lit display with id 1 to begin with; an empty list stands for all displays dark.
        std::vector<std::uint32_t> awake{1};
        // False: the displays cannot be read (the display server is gone).
        bool displaysReadable = true;
        bool mainAsleep = false;
        std::vector<std::string> addresses;
    };
    explicit FakeMachineState(std::shared_ptr<Control> control = std::make_shared<Control>())
        : control_(std::move(control)) {}

    bool isLidClosed() override { return control_->lidClosed; }
    bool isOnBattery() override { return control_->onBattery; }
    std::optional<std::vector<std::uint32_t>> awakeDisplays(std::optional<std::uint32_t> excluding) override {
        if (!control_->displaysReadable) return std::nullopt;
        // Works on a copy, so leaving a display out does not change the test's list: {1, 2}
        // without 2 answers {1} and stays {1, 2}.
        auto awake = control_->awake;
        if (excluding) awake.erase(std::remove(awake.begin(), awake.end(), *excluding), awake.end());
        return awake;
    }
    bool mainDisplayAsleep() override { return control_->mainAsleep; }
    std::vector<std::string> macAddresses() override { return control_->addresses; }

private:
    std::shared_ptr<Control> control_;
};

}  // namespace vel
