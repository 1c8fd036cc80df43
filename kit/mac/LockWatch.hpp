#pragma once

#include <optional>
#include <variant>
#include <vector>

namespace vel {

// When the session says it is locked while a phone streams, the display is
// woken first and the lock is told to the phone only once it has held for a
// moment (longer while the display is still dark); an unlock is told only
// after a lock was. A plain value: the owner passes seconds of uptime and,
// on each tick, whether the display still sleeps, and carries out the
// actions it gets back.
struct LockWatch {
    struct Report {
        bool locked = false;
        bool operator==(const Report&) const = default;
    };
    struct WakeDisplay {
        bool operator==(const WakeDisplay&) const = default;
    };
    using Action = std::variant<Report, WakeDisplay>;

    static constexpr double confirmAfter = 1.5;
    static constexpr double waitForDisplay = 6;

    bool macSaysLocked = false;  // the session's last word
    bool reported = false;       // the phone was told "locked" in this session
    bool session = false;        // a phone streams
    std::optional<double> wokeAt;

    bool checking() const { return wokeAt.has_value(); }

    std::vector<Action> sessionStarted(double now);
    void sessionEnded();
    std::vector<Action> macLockChanged(bool locked, double now);
    std::vector<Action> tick(double now, bool displayAsleep);

    bool operator==(const LockWatch&) const = default;
};

}  // namespace vel
