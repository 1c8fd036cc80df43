#pragma once

#include "platform/input/InputInjecting.hpp"
#include "platform/session/ScreenLocking.hpp"

#include <functional>
#include <memory>

namespace vel {

// The one owner of the session's screen lock: the phone's lock request, the
// widgets' lock command and the cover's emergency lock all lock through it,
// and the lock state is followed through it. Lives on the engine queue,
// where the screen lock calls back.
class MacLock : public std::enable_shared_from_this<MacLock> {
public:
    // With `dryRun` the lock chord is printed through `injector` instead.
    MacLock(std::unique_ptr<ScreenLocking> screenLock, InputInjecting& injector, bool dryRun)
            : screenLock_(std::move(screenLock)), injector_(injector), dryRun_(dryRun) {}

    // `done` learns whether the lock was reported (a printed chord counts).
    void lock(std::function<void(bool locked)> done);
    // The lock state once read, then every change.
    void watch(std::function<void(bool locked)> changed) { screenLock_->watch(std::move(changed)); }

private:
    std::unique_ptr<ScreenLocking> screenLock_;
    InputInjecting& injector_;
    const bool dryRun_;
};

}  // namespace vel
