#include "kit/base/Log.hpp"
#include "platform/session/ScreenLocking.hpp"

#include <atomic>

namespace vel {

namespace {

class UnavailableScreenLocking final : public ScreenLocking {
public:
    bool lock() override {
        if (!told_.exchange(true)) Log::engine("Locking the screen is not available in this build.");
        return false;
    }

private:
    std::atomic<bool> told_{false};
};

}  // namespace

std::unique_ptr<ScreenLocking> makeUnavailableScreenLocking() { return std::make_unique<UnavailableScreenLocking>(); }

}  // namespace vel
