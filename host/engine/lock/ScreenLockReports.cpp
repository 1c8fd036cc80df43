#include "host/engine/lock/ScreenLockReports.hpp"

#include "kit/base/QueueAffinity.hpp"

namespace vel {

namespace {

constexpr double tickInterval = 0.5;

}  // namespace

ScreenLockReports::ScreenLockReports(std::shared_ptr<Queue> queue, Hooks hooks)
    : queue_(std::move(queue)), hooks_(std::move(hooks)) {}

ScreenLockReports::~ScreenLockReports() {
    *alive_ = false;
    ticker_.cancel();
}

void ScreenLockReports::screenLockChanged(bool locked) {
    VEL_ON_QUEUE(*queue_);
    if (locked == screenLocked_) return;
    screenLocked_ = locked;
    hooks_.log(locked ? "screen locked" : "screen unlocked");
    if (!locked && hooks_.streaming()) hooks_.unlockedWhileStreaming();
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
    perform({});
}

void ScreenLockReports::applyLockScreenMode() {
    VEL_ON_QUEUE(*queue_);
    if (!hooks_.streaming()) return;
    hooks_.tellPhone(watch_.reported && hooks_.lockScreenOnPhone());
}

void ScreenLockReports::perform(const std::vector<LockWatch::Action>& actions) {
    for (const auto& action : actions) {
        if (std::holds_alternative<LockWatch::WakeDisplay>(action)) {
            hooks_.log(std::string("the session says the screen is locked (display ") +
                       (hooks_.displayAsleep() ? "off" : "on") + "): waking it to check");
            hooks_.wakeDisplay();
        } else {
            const bool locked = std::get<LockWatch::Report>(action).locked;
            hooks_.log(locked ? "the computer is locked: the phone shows the lock screen"
                              : "the phone is told the computer is unlocked");
            if (hooks_.streaming()) hooks_.tellPhone(locked && hooks_.lockScreenOnPhone());
        }
    }
    if (!watch_.checking()) {
        ticker_.cancel();
        ticker_ = {};
    } else if (!ticker_.isActive()) {
        ticker_ = queue_->every(seconds(tickInterval), seconds(tickInterval), [this, alive = alive_] {
            if (*alive) tick();
        });
    }
}

void ScreenLockReports::tick() { perform(watch_.tick(queue_->uptime(), hooks_.displayAsleep())); }

}  // namespace vel
