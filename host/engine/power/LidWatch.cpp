#include "host/engine/power/LidWatch.hpp"

#include "kit/base/QueueAffinity.hpp"

namespace vel {

namespace {

constexpr double tickInterval = 2;

}  // namespace

LidWatch::LidWatch(std::shared_ptr<Queue> queue, std::unique_ptr<PowerAssertion> hold, MachineState& machine,
                   bool enabled, Hooks hooks)
    : queue_(std::move(queue)), hold_(std::move(hold)), machine_(machine), enabled_(enabled), hooks_(std::move(hooks)) {}

LidWatch::~LidWatch() {
    *alive_ = false;
    timer_.cancel();
}

void LidWatch::set(bool on) {
    VEL_ON_QUEUE(*queue_);
    timer_.cancel();
    timer_ = {};
    hold_->set(false);
    dark_ = false;
    lastReading_.reset();
    refusedState_.reset();
    if (!on || !enabled_) return;
    timer_ = queue_->every(seconds(tickInterval), seconds(tickInterval), [this, alive = alive_] {
        if (*alive) tick();
    });
    tick();
}

void LidWatch::tick() {
    if (!hooks_.streaming()) return;
    // The phone-shaped virtual display does not exist here, so every lit
    // display counts.
    const auto awake = machine_.awakeDisplays(std::nullopt);
    const bool lidClosed = machine_.isLidClosed();
    const bool dark = lidClosed && awake.empty();
    if (lastReading_ != lidClosed) {
        lastReading_ = lidClosed;
        hooks_.log(std::string("lid ") + (lidClosed ? "closed" : "open") + "; displays on: " +
                   std::to_string(awake.size()) + ", on battery: " + (machine_.isOnBattery() ? "true" : "false"));
    }
    hold_->set(dark);
    if (dark != dark_) {
        dark_ = dark;
        hooks_.log(dark ? "the lid is closed and no display is on" : "a display is on again");
        hooks_.noticeChanged(dark);
    }
    correctShape(awake.size(), dark);
}

void LidWatch::correctShape(std::size_t awake, bool dark) {
    const bool wants = hooks_.wantsPhoneShape();
    if (hooks_.phoneShaped() == wants) return;
    const auto text = [](bool value) { return std::string(value ? "true" : "false"); };
    const auto state = text(wants) + "-" + std::to_string(awake) + "-" + text(dark);
    if (refusedState_ == state) return;
    if (hooks_.applyShape()) {
        refusedState_.reset();
        hooks_.reshaped();
        return;
    }
    if (wants && !hooks_.phoneShaped()) refusedState_ = state;
}

}  // namespace vel
