/*
 * Polls the lid and the displays on the engine queue and turns each reading into a sleep hold,
 * announcements and, where needed, a reshaped display. set() drops what earlier readings left
 * behind and starts the timer; each tick updates the hold first, then hands the same reading to
 * correctShape(). The timer's callback shares alive_ with the destructor, so a tick that comes
 * late finds the flag down and touches nothing.
 */
#include "host/engine/power/LidWatch.hpp"

#include "host/engine/session/HostEvents.hpp"
#include "kit/base/QueueAffinity.hpp"

namespace vel {

namespace {

constexpr double tickInterval = 2;

}  // namespace

LidWatch::LidWatch(std::shared_ptr<Queue> queue, std::unique_ptr<PowerAssertion> hold, MachineState& machine,
                   PhoneShaping& shaping, EngineLink& link, bool enabled)
    : queue_(std::move(queue)),
      hold_(std::move(hold)),
      machine_(machine),
      shaping_(shaping),
      link_(link.keep()),
      enabled_(enabled) {}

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
    // The timer first fires after one full interval, so the first reading is taken here at once.
    tick();
}

void LidWatch::tick() {
    if (!link_->facts().streamingWithRequest()) return;
    // The phone-shaped virtual display does not exist here, so every lit
    // display counts. Displays that cannot be read now (the display server
    // went away) change nothing: the next reading decides.
    const auto awake = machine_.awakeDisplays(std::nullopt);
    if (!awake) return;
    const bool lidClosed = machine_.isLidClosed();
    const bool dark = lidClosed && awake->empty();
    // An empty lastReading_ differs from either value, so the first readable tick after set(true)
    // logs; later, only a lid change does.
    if (lastReading_ != lidClosed) {
        lastReading_ = lidClosed;
        link_->log(std::string("lid ") + (lidClosed ? "closed" : "open") + "; displays on: " +
                   std::to_string(awake->size()) + ", on battery: " + (machine_.isOnBattery() ? "true" : "false"));
    }
    hold_->set(dark);
    if (dark != dark_) {
        dark_ = dark;
        link_->log(dark ? "the lid is closed and no display is on" : "a display is on again");
        link_->events().announce(events::LidChanged{dark});
    }
    correctShape(awake->size(), dark);
}

void LidWatch::correctShape(std::size_t awake, bool dark) {
    const auto info = link_->facts().request;
    if (!info) return;
    const bool wants = shaping_.wantsPhoneShape(*info);
    if (shaping_.phoneShaped() == wants) return;
    const auto text = [](bool value) { return std::string(value ? "true" : "false"); };
    // With the phone's shape wanted, no display lit and the lid closed this is "true-0-true";
    // lighting a display changes the text, which allows a new try.
    const auto state = text(wants) + "-" + std::to_string(awake) + "-" + text(dark);
    if (refusedState_ == state) return;
    if (shaping_.apply(*info)) {
        refusedState_.reset();
        link_->events().announce<events::DisplaysReshaped>();
        return;
    }
    // Only a missing phone shape is remembered; a failed return from it is tried again at the next
    // tick.
    if (wants && !shaping_.phoneShaped()) refusedState_ = state;
}

}  // namespace vel
