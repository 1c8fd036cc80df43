/*
 * Serves where the computer cannot be kept awake: requests change nothing and isHeld() stays
 * false.
 */
#include "kit/base/Log.hpp"
#include "platform/power/PowerAssertion.hpp"

#include <atomic>

namespace vel {

namespace {

class UnavailablePowerAssertion final : public PowerAssertion {
public:
    void set(bool on) override {
        static std::atomic<bool> told{false};
        // The flag is shared by all instances and exchange returns its old value, so just the
        // first request in the process logs.
        if (on && !told.exchange(true)) Log::engine("Keeping this computer awake is not available in this build.");
    }
    bool isHeld() const override { return false; }
};

}  // namespace

std::unique_ptr<PowerAssertion> makeUnavailablePowerAssertion(PowerAssertion::Kind, const std::string&) {
    return std::make_unique<UnavailablePowerAssertion>();
}

}  // namespace vel
