#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vel {

class DbusBus;

// Keeps the computer (or its display) from going to sleep while held.
// set(true) takes the hold when none is held; set(false) lets it go; a
// repeated set(true) while nothing is held tries again. set never blocks.
// Dropping the object lets a held hold go. Used from one queue at a time.
class PowerAssertion {
public:
    enum class Kind { preventIdleSystemSleep, preventIdleDisplaySleep, preventSystemSleep };

    virtual ~PowerAssertion() = default;
    virtual void set(bool on) = 0;
    // Some part of the hold is in place (it is taken in the background).
    virtual bool isHeld() const = 0;
};

using PowerAssertionFactory = std::function<std::unique_ptr<PowerAssertion>(PowerAssertion::Kind, const std::string& reason)>;

// Never holds anything and says so once per process the first time it is asked to.
std::unique_ptr<PowerAssertion> makeUnavailablePowerAssertion(PowerAssertion::Kind kind, const std::string& reason);

// The session's holds: idle system sleep through a logind "idle" inhibitor
// (and GNOME's session manager where present), display sleep through the
// screen saver's inhibit cookie where present and the X screen saver's
// suspension, system sleep through a logind inhibitor of the lid switch.
// The logind hold is the descriptor logind hands out; closing it lets go.
// A hold that cannot be taken holds nothing and is logged once.
std::unique_ptr<PowerAssertion> makeSessionPowerAssertion(PowerAssertion::Kind kind, const std::string& reason,
                                                          std::shared_ptr<DbusBus> system,
                                                          std::shared_ptr<DbusBus> session);

}  // namespace vel
