#include "kit/mac/LockWatch.hpp"

namespace vel {

std::vector<LockWatch::Action> LockWatch::sessionStarted(double now) {
    session = true;
    reported = false;
    wokeAt.reset();
    // A phone that arrives at a locked screen checks it at once.
    if (!macSaysLocked) return {};
    wokeAt = now;
    return {WakeDisplay{}};
}

void LockWatch::sessionEnded() {
    session = false;
    reported = false;
    wokeAt.reset();
}

std::vector<LockWatch::Action> LockWatch::macLockChanged(bool locked, double now) {
    macSaysLocked = locked;
    if (!session) return {};
    if (locked) {
        if (reported || wokeAt) return {};
        wokeAt = now;
        return {WakeDisplay{}};
    }
    wokeAt.reset();
    if (!reported) return {};
    reported = false;
    return {Report{false}};
}

std::vector<LockWatch::Action> LockWatch::tick(double now, bool displayAsleep) {
    if (!session || !wokeAt) return {};
    const double waited = now - *wokeAt;
    if (waited < confirmAfter || (displayAsleep && waited < waitForDisplay)) return {};
    wokeAt.reset();
    // A lock that ended while it was checked is dropped without a word.
    if (!macSaysLocked) return {};
    reported = true;
    return {Report{true}};
}

}  // namespace vel
