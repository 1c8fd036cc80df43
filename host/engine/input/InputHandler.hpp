#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "host/media/MediaSource.hpp"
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
// outlive it. It also lights the displays whenever a part asks
// (UserActivityAsked) and reconnects the injector when the display server
// is back.
class InputHandler {
public:
    // `media` says where absolute moves land (the display shown);
    // `accessibilityGranted` whether input reaches the desktop at all, which
    // printed input (`dryRunInput`) always does.
    InputHandler(std::shared_ptr<Queue> queue, InputInjecting& injector, std::shared_ptr<UserActivity> activity,
                 std::shared_ptr<MediaSource> media, std::function<bool()> accessibilityGranted, bool dryRunInput,
                 EngineLink& link);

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
    bool canPost() const;

    std::shared_ptr<Queue> queue_;
    InputInjecting& injector_;
    std::shared_ptr<UserActivity> activity_;
    std::shared_ptr<MediaSource> media_;
    std::function<bool()> accessibilityGranted_;
    bool dryRunInput_;
    std::shared_ptr<EngineLink> link_;
    std::optional<TimePoint> lastWake_;
    std::optional<TimePoint> summarisedAt_;
    std::int64_t received_ = 0;
};

}  // namespace vel
