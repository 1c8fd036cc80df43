/*
 * Cancels and queries a timer through flags that copies of its handle share.
 */
#include "kit/base/Queue.hpp"

namespace vel {

void TimerHandle::cancel() {
    if (!state_) return;
    // exchange lets just the first cancel wake the queue; repeats end here.
    if (state_->cancelled.exchange(true)) return;
    if (state_->wake) state_->wake();
}

bool TimerHandle::isActive() const {
    return state_ && !state_->cancelled.load() && !state_->finished.load();
}

}  // namespace vel
