/*
 * Feeds the session, pointer, setting and lock events to the cover rules and has the controller
 * carry out the actions they return. The first event makes the controller and ties it to the
 * picture's order of work, the computer's lock and the published state. Later events reuse it, so
 * the rules keep their state from one session to the next.
 */
#include "host/engine/cover/ScreenCover.hpp"

#include "host/engine/lock/MacLock.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"

namespace vel {

ScreenCover::ScreenCover(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main, std::shared_ptr<MediaSource> media,
                         CoverController::Options options, std::function<CoverController::Parts()> makeParts,
                         StreamingSession& picture, MacLock& lock, EngineLink& link)
    : queue_(std::move(queue)),
      main_(std::move(main)),
      media_(std::move(media)),
      options_(options),
      makeParts_(std::move(makeParts)),
      picture_(picture),
      lock_(lock),
      link_(link.keep()) {}

CoverController& ScreenCover::controller() {
    VEL_ON_QUEUE(*queue_);
    if (!controller_) {
        CoverController::Hooks hooks;
        // The hooks refer to the picture and the lock directly, not through this object, so both
        // must outlive any call the controller makes to them.
        hooks.inOrder = [&picture = picture_](CoverController::Operation operation) {
            picture.runInOrder(std::move(operation));
        };
        hooks.lockMac = [&lock = lock_](std::function<void(bool locked)> done) { lock.lock(std::move(done)); };
        // The controller hands its log on to the cover's windows, which may
        // outlive the engine: the log itself, not the engine's way to it.
        hooks.log = [](const std::string& line) { Log::engine(line); };
        // Calling an empty std::function throws, so a host without windows gets default parts
        // instead.
        auto parts = makeParts_ ? makeParts_() : CoverController::Parts{};
        controller_ = CoverController::make(queue_, main_, media_, options_, std::move(hooks), std::move(parts));
        // Shares ownership of the link, so publishing does not need this object. Both values are
        // set in one publish and change together.
        controller_->setOnState([link = link_](bool covered, std::optional<Date> usedAt) {
            link->publish([covered, usedAt](EngineState& shown) {
                shown.screenCovered = covered;
                shown.localInputAt = usedAt;
            });
        });
    }
    return *controller_;
}


// Uses the controller without making it: callers must have gone through controller() first, as
// they do to reach the rules.
void ScreenCover::perform(CoverRules::Actions actions) { controller_->perform(actions); }

void ScreenCover::applySetting() {
    auto& cover = controller();
    // The setting is read at this moment, so the facts must already hold the new value.
    perform(cover.rules.setEnabled(link_->facts().settings.coverScreen));
}

void ScreenCover::sessionStarted(bool drawsOwnPointer) {
    auto& cover = controller();
    perform(cover.rules.sessionStarted(drawsOwnPointer));
}

void ScreenCover::pointerChanged(bool drawsOwnPointer) {
    auto& cover = controller();
    perform(cover.rules.pointerChanged(drawsOwnPointer));
}

void ScreenCover::sessionEnded(bool onPurpose, bool leftApp) {
    auto& cover = controller();
    perform(cover.rules.sessionEnded(onPurpose, leftApp, queue_->uptime()));
}

void ScreenCover::macLockChanged(bool locked) {
    auto& cover = controller();
    perform(cover.rules.macLockChanged(locked, queue_->uptime()));
}

void ScreenCover::quitting() {
    auto& cover = controller();
    perform(cover.rules.quitting(queue_->uptime()));
}

}  // namespace vel
