#include "host/engine/lock/MacNotices.hpp"

#include "kit/base/QueueAffinity.hpp"

namespace vel {

void MacNotices::send() {
    VEL_ON_QUEUE(*queue_);
    MacNotice notice;
    notice.prompt = prompt_;
    notice.waking = hooks_.wakingUp();
    notice.lidClosed = lid_;
    if (lid_) notice.onBattery = hooks_.onBattery();
    hooks_.send(notice);
}

void MacNotices::setPrompt(bool up) {
    VEL_ON_QUEUE(*queue_);
    prompt_ = up;
    send();
}

void MacNotices::promptFound(bool up) {
    queue_->async([weak = weak_from_this(), up] {
        auto notices = weak.lock();
        if (notices && notices->hooks_.streaming()) notices->setPrompt(up);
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
