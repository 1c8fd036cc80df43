#include "host/engine/cover/ScreenCover.hpp"

#include "kit/base/QueueAffinity.hpp"

namespace vel {

ScreenCover::ScreenCover(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main, std::shared_ptr<MediaSource> media,
                         CoverController::Options options, Hooks hooks)
    : queue_(std::move(queue)),
      main_(std::move(main)),
      media_(std::move(media)),
      options_(options),
      hooks_(std::move(hooks)) {}

CoverController& ScreenCover::controller() {
    VEL_ON_QUEUE(*queue_);
    if (!controller_) {
        CoverController::Hooks hooks{hooks_.inOrder, hooks_.lockMac, hooks_.log};
        auto parts = hooks_.makeParts ? hooks_.makeParts() : CoverController::Parts{};
        controller_ = CoverController::make(queue_, main_, media_, options_, std::move(hooks), std::move(parts));
        controller_->setOnState(hooks_.stateChanged);
    }
    return *controller_;
}


void ScreenCover::perform(CoverRules::Actions actions) { controller_->perform(actions); }

void ScreenCover::applySetting() {
    auto& cover = controller();
    perform(cover.rules.setEnabled(hooks_.enabled()));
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
