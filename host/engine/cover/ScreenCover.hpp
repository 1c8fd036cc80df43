#pragma once

#include "host/cover/CoverController.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "kit/base/Queue.hpp"

#include <functional>
#include <memory>

namespace vel {

class MacLock;
class StreamingSession;

// Covers this computer's screen while a phone streams (the cover setting,
// read from the facts), and lifts it when the session ends, locking the
// computer through its lock as the cover rules say. Hands every event to the
// cover controller, which it makes on first use, with the picture's order
// for the cover's own steps; what the user sees of it is published. Lives on
// the engine queue; every method is called there.
class ScreenCover {
public:
    // `makeParts` gives the desktop's windows, watch and emergency lock; none
    // for a host without windows, whose cover lives in its rules and log only.
    ScreenCover(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main, std::shared_ptr<MediaSource> media,
                CoverController::Options options, std::function<CoverController::Parts()> makeParts,
                StreamingSession& picture, MacLock& lock, EngineLink& link);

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
    std::function<CoverController::Parts()> makeParts_;
    StreamingSession& picture_;
    MacLock& lock_;
    std::shared_ptr<EngineLink> link_;
    std::shared_ptr<CoverController> controller_;
};

}  // namespace vel
