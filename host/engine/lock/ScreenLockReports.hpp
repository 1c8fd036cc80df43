#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/LockWatch.hpp"
#include "platform/input/InputInjecting.hpp"
#include "platform/power/MachineState.hpp"

#include <memory>

namespace vel {

// This computer's lock state: kept from every change the session reports,
// and told to the streaming phone only once a lock has held (the display
// is woken first to check it). An unlock while a phone streams lets go of
// what was held down, then announces ScreenUnlocked; what the phone is told
// is announced as LockShownChanged. Lives on the engine queue, like the
// injector and the machine state it uses; its ticker runs only while a lock
// waits to be confirmed.
class ScreenLockReports {
public:
    ScreenLockReports(std::shared_ptr<Queue> queue, InputInjecting& injector, MachineState& machine, EngineLink& link);
    ~ScreenLockReports();

    // Each lock state the session reports (repeats are ignored).
    void screenLockChanged(bool locked);
    void sessionStarted();
    void sessionEnded();
    // The lock-screen-on-phone setting changed.
    void applyLockScreenMode();
    // The lock the phone has been told of.
    bool lockReportedToPhone() const { return watch_.reported; }
    bool screenLocked() const { return screenLocked_; }
    const LockWatch& watch() const { return watch_; }

private:
    void perform(const std::vector<LockWatch::Action>& actions);
    void tick();
    // Lights the display: user activity, then a pointer nudge there and back.
    void wakeDisplay();
    // The phone shows the lock screen or not.
    void tellPhone(bool showLockScreen);
    bool streaming() const;

    std::shared_ptr<Queue> queue_;
    InputInjecting& injector_;
    MachineState& machine_;
    std::shared_ptr<EngineLink> link_;
    LockWatch watch_;
    bool screenLocked_ = false;
    TimerHandle ticker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vel
