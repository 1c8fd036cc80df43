/*
 * Refuses each lock request before lock() returns, and logs the lack of a lock service on the
 * first request only.
 */
#include "kit/base/Log.hpp"
#include "platform/session/ScreenLocking.hpp"

namespace vel {

namespace {

class UnavailableScreenLocking final : public ScreenLocking {
public:
    void lock(LockDone done) override {
        if (!told_) Log::engine("Locking the screen is not available on this computer.");
        told_ = true;
        done(false, "no screen lock service");
    }
    // The callback is dropped, so the watcher hears no state at all.
    void watch(std::function<void(bool)>) override {}

private:
    bool told_ = false;
};

}  // namespace

std::unique_ptr<ScreenLocking> makeUnavailableScreenLocking() { return std::make_unique<UnavailableScreenLocking>(); }

}  // namespace vel
