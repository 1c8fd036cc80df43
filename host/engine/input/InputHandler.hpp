#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Geometry.hpp"
#include "kit/base/Queue.hpp"
#include "platform/input/InputInjecting.hpp"
#include "platform/power/UserActivity.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// The phone's input on this computer: each `input` message of the
// streaming phone is decoded and handed to the injector, aimed at the
// display the phone shows; while the computer is locked or its display
// sleeps, input first declares user activity so that the display wakes.
// A running summary of input ("Input: N received, M posted") is logged and
// published at most every 2 s.
//
// Lives on the engine queue (its clock too); the injector and the activity
// outlive it. Hooks are called on the engine queue.
class InputHandler {
public:
    struct Hooks {
        std::function<Rect()> shownDisplay;       // where absolute moves land
        std::function<bool()> needsWaking;        // locked, or the display sleeps
        std::function<bool()> canPost;            // whether input reaches the desktop at all
        std::function<void(const std::string&)> log;
        std::function<void(const std::string&)> publishSummary;  // for the user interface
    };

    InputHandler(std::shared_ptr<Queue> queue, InputInjecting& injector, std::shared_ptr<UserActivity> activity,
                 Hooks hooks);

    // One `input` message of the streaming session; one that does not decode
    // is logged with its size and dropped.
    void handle(const Bytes& payload);
    // Tells the desktop a user is active, at most once per `minInterval`
    // seconds (0: always).
    void declareUserActivity(double minInterval);

    std::int64_t inputReceived() const { return received_; }
    // The event as the log shows it: text only as its length, so what was
    // typed (a password, say) stays out of the journal.
    static std::string describe(const InputEvent& event);

private:
    void noteInput(const InputEvent& event);

    std::shared_ptr<Queue> queue_;
    InputInjecting& injector_;
    std::shared_ptr<UserActivity> activity_;
    Hooks hooks_;
    std::optional<TimePoint> lastWake_;
    std::optional<TimePoint> summarisedAt_;
    std::int64_t received_ = 0;
};

}  // namespace vel
