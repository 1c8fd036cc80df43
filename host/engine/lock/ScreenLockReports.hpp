#pragma once

#include "kit/base/Queue.hpp"
#include "kit/mac/LockWatch.hpp"

#include <functional>
#include <memory>

namespace vel {

// This computer's lock state: kept from every change the session reports,
// and told to the streaming phone only once a lock has held (the display
// is woken first to check it). Lives on the engine queue; its ticker runs
// only while a lock waits to be confirmed.
class ScreenLockReports {
public:
    // What it asks of the engine; all run on the engine queue.
    struct Hooks {
        // A phone streams and has said what it wants.
        std::function<bool()> streaming;
        // Keys let go and the picture refreshed after an unlock.
        std::function<void()> unlockedWhileStreaming;
        // The display lit (user activity, then a pointer nudge there and back).
        std::function<void()> wakeDisplay;
        std::function<bool()> displayAsleep;
        // The phone shows the lock screen or not; it is told with hostInfo.
        std::function<void(bool showLockScreen)> tellPhone;
        std::function<bool()> lockScreenOnPhone;
        std::function<void(const std::string&)> log;
    };

    ScreenLockReports(std::shared_ptr<Queue> queue, Hooks hooks);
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

    std::shared_ptr<Queue> queue_;
    Hooks hooks_;
    LockWatch watch_;
    bool screenLocked_ = false;
    TimerHandle ticker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vel
