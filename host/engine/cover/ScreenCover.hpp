#pragma once

#include "host/cover/CoverController.hpp"
#include "kit/base/DateText.hpp"
#include "kit/base/Queue.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// Covers this computer's screen while a phone streams (the cover setting),
// and lifts it when the session ends, locking the computer as the cover
// rules say. Hands every event to the cover controller, which it makes on
// first use. Lives on the engine queue; every method is called there.
class ScreenCover {
public:
    struct Hooks {
        // The engine-side value of the cover setting.
        std::function<bool()> enabled;
        std::function<void(CoverController::Operation)> inOrder;
        std::function<void(std::function<void(bool locked)> done)> lockMac;
        // Any thread.
        std::function<void(const std::string&)> log;
        // The cover went up or down, or local use was noted.
        std::function<void(bool covered, std::optional<Date> usedAt)> stateChanged;
        // The desktop's windows, watch and emergency lock; none for a host
        // without windows, whose cover lives in its rules and log only.
        std::function<CoverController::Parts()> makeParts;
    };

    ScreenCover(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main, std::shared_ptr<MediaSource> media,
                CoverController::Options options, Hooks hooks);

    // The cover setting changed (or the host started).
    void applySetting();
    void sessionStarted(bool drawsOwnPointer);
    void pointerChanged(bool drawsOwnPointer);
    void sessionEnded(bool onPurpose, bool leftApp);
    // The session's screen lock was reported locked or unlocked.
    void macLockChanged(bool locked);
    // The host is stopping: a covered screen is locked.
    void quitting();

    // Made on first use.
    CoverController& controller();

private:
    void perform(CoverRules::Actions actions);

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> main_;
    std::shared_ptr<MediaSource> media_;
    CoverController::Options options_;
    Hooks hooks_;
    std::shared_ptr<CoverController> controller_;
};

}  // namespace vel
