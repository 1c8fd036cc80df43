/*
 * Feeds lock changes, session starts and clock ticks to the LockWatch, which answers with actions
 * to carry out. perform() is the one place that runs them: it wakes the display or tells the
 * phone, then starts or stops the half-second ticker by whether a check is still open. What the
 * phone should show leaves here as an announced event.
 */
#include "host/engine/lock/ScreenLockReports.hpp"

#include "host/engine/session/HostEvents.hpp"
#include "kit/base/QueueAffinity.hpp"

namespace vel {

namespace {

constexpr double tickInterval = 0.5;

}  // namespace

ScreenLockReports::ScreenLockReports(std::shared_ptr<Queue> queue, InputInjecting& injector, MachineState& machine,
                                     EngineLink& link)
    : queue_(std::move(queue)), injector_(injector), machine_(machine), link_(link.keep()) {}

// The ticker's closure holds its own reference to this flag, so a tick that still runs after
// destruction reads false and leaves the object alone.
ScreenLockReports::~ScreenLockReports() {
    *alive_ = false;
    ticker_.cancel();
}

void ScreenLockReports::screenLockChanged(bool locked) {
    VEL_ON_QUEUE(*queue_);
    if (locked == screenLocked_) return;
    screenLocked_ = locked;
    link_->log(locked ? "screen locked" : "screen unlocked");
    if (!locked && streaming()) {
        // Keys and buttons that were down while locked are let go before
        // the picture comes back.
        injector_.post(InputEvent(InputEvent::ReleaseAll{}));
        link_->events().announce(events::ScreenUnlocked{});
    }
    // Every change is kept, so a phone that starts on a locked screen checks it.
    perform(watch_.macLockChanged(locked, queue_->uptime()));
}

void ScreenLockReports::sessionStarted() {
    VEL_ON_QUEUE(*queue_);
    perform(watch_.sessionStarted(queue_->uptime()));
}

void ScreenLockReports::sessionEnded() {
    VEL_ON_QUEUE(*queue_);
    watch_.sessionEnded();
    // There are no actions to run; the call is for its second half, which stops the ticker once
    // the watch is no longer checking.
    perform({});
}

void ScreenLockReports::applyLockScreenMode() {
    VEL_ON_QUEUE(*queue_);
    if (!streaming()) return;
    // A lock already reported is told again under the new setting: with it switched off, this
    // announces false and the phone is to drop the lock screen.
    tellPhone(watch_.reported && link_->facts().settings.lockScreenOnPhone);
}

void ScreenLockReports::perform(const std::vector<LockWatch::Action>& actions) {
    for (const auto& action : actions) {
        if (std::holds_alternative<LockWatch::WakeDisplay>(action)) {
            link_->log(std::string("the session says the screen is locked (display ") +
                      (machine_.mainDisplayAsleep() ? "off" : "on") + "): waking it to check");
            wakeDisplay();
        } else {
            const bool locked = std::get<LockWatch::Report>(action).locked;
            link_->log(locked ? "the computer is locked: the phone shows the lock screen"
                             : "the phone is told the computer is unlocked");
            // With the setting off, a reported lock still goes out, but as false.
            if (streaming()) tellPhone(locked && link_->facts().settings.lockScreenOnPhone);
        }
    }
    // Runs after each batch, even an empty one. A ticker already active is kept, so a call from
    // tick() doesn't restart the interval.
    if (!watch_.checking()) {
        ticker_.cancel();
        ticker_ = {};
    } else if (!ticker_.isActive()) {
        ticker_ = queue_->every(seconds(tickInterval), seconds(tickInterval), [this, alive = alive_] {
            if (*alive) tick();
        });
    }
}

void ScreenLockReports::tick() { perform(watch_.tick(queue_->uptime(), machine_.mainDisplayAsleep())); }

void ScreenLockReports::wakeDisplay() {
    link_->events().announce(events::UserActivityAsked{0});
    // A pointer nudge there and back lights the display and leaves the
    // pointer where it was.
    injector_.post(InputEvent(InputEvent::MoveBy{1, 0}));
    injector_.post(InputEvent(InputEvent::MoveBy{-1, 0}));
}

void ScreenLockReports::tellPhone(bool showLockScreen) {
    link_->events().announce(events::LockShownChanged{showLockScreen});
}

bool ScreenLockReports::streaming() const { return link_->facts().streamingWithRequest(); }

}  // namespace vel
