/*
 * Holds the prompt and lid flags and sends them to the streaming phone as one notice, with the
 * waking fact read afresh each time. Setting either flag sends at once, as does a NoticeDue event,
 * while clear() resets both without sending. A prompt found on another queue hops to the engine
 * queue first.
 */
#include "host/engine/lock/MacNotices.hpp"

#include "host/engine/session/HostEvents.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/VelJSON.hpp"

namespace vel {

MacNotices::MacNotices(std::shared_ptr<Queue> queue, MachineState& machine, EngineLink& link)
    : queue_(std::move(queue)), machine_(machine), link_(link.keep()) {
    link_->events().on<events::NoticeDue>([this] { send(); });
    link_->events().on<events::LidChanged>([this](const events::LidChanged& lid) { setLid(lid.dark); });
}

void MacNotices::send() {
    VEL_ON_QUEUE(*queue_);
    MacNotice notice;
    notice.prompt = prompt_;
    notice.waking = link_->facts().wakingUp;
    notice.lidClosed = lid_;
    // Battery state is looked up only with the lid flag set; otherwise the field keeps its
    // default.
    if (lid_) notice.onBattery = machine_.isOnBattery();
    link_->sendToStreaming(MessageType::macNotice, VelJSON::encode(notice));
}

void MacNotices::setPrompt(bool up) {
    VEL_ON_QUEUE(*queue_);
    prompt_ = up;
    send();
}

void MacNotices::promptFound(bool up) {
    queue_->async([weak = weak_from_this(), up] {
        auto notices = weak.lock();
        if (notices && notices->link_->facts().streaming) notices->setPrompt(up);
    });
}

void MacNotices::setLid(bool dark) {
    VEL_ON_QUEUE(*queue_);
    lid_ = dark;
    send();
}

void MacNotices::clear() {
    VEL_ON_QUEUE(*queue_);
    prompt_ = false;
    lid_ = false;
}

}  // namespace vel
