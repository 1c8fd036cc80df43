#pragma once

#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vel {

// What the screen cover decides, without windows, timers or clocks: every
// event that matters to the cover updates the value and returns the actions
// the cover controller carries out, in order. Times are seconds of uptime
// passed in by the caller. A plain value: its owner keeps it on one queue
// (the engine queue).
struct CoverRules {
    // The actions, equal when their case and payload are equal.
    struct Action {
        struct Uncover {
            std::optional<std::string> because;
            bool operator==(const Uncover&) const = default;
        };
        struct HidePointer {
            bool hide;
            bool operator==(const HidePointer&) const = default;
        };
        struct PhoneLeft {
            // Seconds to the lock; none: locking now.
            std::optional<double> locksIn;
            bool operator==(const PhoneLeft&) const = default;
        };
        struct Lock {
            std::string because;
            bool operator==(const Lock&) const = default;
        };
        struct Cover {
            bool operator==(const Cover&) const = default;
        };
        struct PhoneBack {
            bool operator==(const PhoneBack&) const = default;
        };
        struct NoteUsed {
            bool operator==(const NoteUsed&) const = default;
        };
        using Kind = std::variant<Uncover, HidePointer, PhoneLeft, Lock, Cover, PhoneBack, NoteUsed>;

        Kind kind;

        static Action uncover(std::optional<std::string> because = std::nullopt) { return {Uncover{std::move(because)}}; }
        static Action hidePointer(bool hide) { return {HidePointer{hide}}; }
        static Action phoneLeft(std::optional<double> locksIn) { return {PhoneLeft{locksIn}}; }
        static Action lock(std::string because) { return {Lock{std::move(because)}}; }
        static Action cover() { return {Cover{}}; }
        static Action phoneBack() { return {PhoneBack{}}; }
        static Action noteUsed() { return {NoteUsed{}}; }

        bool operator==(const Action&) const = default;
    };
    using Actions = std::vector<Action>;

    static constexpr double lockTimeout = 5;
    static constexpr double settle = 1;
    static constexpr double noteEvery = 10;
    static constexpr double leftAppGrace = 10;

    explicit CoverRules(double grace) : grace(grace), waitFor(grace) {}

    // The cover is up and no phone is connected.
    bool waiting() const { return covered && !session; }

    Actions setEnabled(bool on);
    Actions sessionStarted(bool drawsOwnPointer);
    Actions pointerChanged(bool drawsOwnPointer);
    Actions sessionEnded(bool onPurpose, bool leftApp, double now);
    Actions tick(double now);
    Actions localInput(double now);
    Actions macLockChanged(bool locked, double now);
    Actions stalled();
    Actions quitting(double now);

    // How long a phone that went away may stay away before the lock.
    double grace;
    bool enabled = false;
    bool covered = false;
    // Present while a phone session is active: whether the phone draws its
    // own pointer.
    std::optional<bool> session;
    std::optional<double> leftAt;
    std::optional<double> lockedAt;
    double notedAt = -std::numeric_limits<double>::infinity();
    bool macLocked = false;
    // The wait of the current absence.
    double waitFor;

private:
    void clearCover();
};

// For test failures and log lines.
std::string describe(const CoverRules::Action& action);

}  // namespace vel
