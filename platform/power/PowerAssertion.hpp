#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vel {

// Keeps the computer (or its display) from going to sleep while held.
// set(true) takes the hold when none is held; set(false) lets it go; a
// repeated call with the same value does nothing. Dropping the object lets
// a held hold go.
class PowerAssertion {
public:
    enum class Kind { preventIdleSystemSleep, preventIdleDisplaySleep, preventSystemSleep };

    virtual ~PowerAssertion() = default;
    virtual void set(bool on) = 0;
    virtual bool isHeld() const = 0;
};

using PowerAssertionFactory = std::function<std::unique_ptr<PowerAssertion>(PowerAssertion::Kind, const std::string& reason)>;

// Until the power back end exists: never holds anything and says so once
// per process the first time it is asked to.
std::unique_ptr<PowerAssertion> makeUnavailablePowerAssertion(PowerAssertion::Kind kind, const std::string& reason);

}  // namespace vel
