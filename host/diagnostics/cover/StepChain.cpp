#include "host/diagnostics/cover/StepChain.hpp"

namespace vel {

StepChain& StepChain::then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

StepChain& StepChain::wait(double delay) {
    return then([this, delay](Next next) { queue_.after(seconds(delay), std::move(next)); });
}

void StepChain::run(std::function<void()> finished) {
    onFinished_ = std::move(finished);
    advance();
}

void StepChain::stop() {
    stopped_ = true;
    finish();
}

void StepChain::advance() {
    if (stopped_ || next_ == steps_.size()) return finish();
    auto& step = steps_[next_++];
    // A step's `next` may come late, after a stop; it then does nothing more.
    step([self = shared_from_this(), at = next_] {
        if (self->next_ == at) self->advance();
    });
}

void StepChain::finish() {
    if (finished_) return;
    finished_ = true;
    if (onFinished_) onFinished_();
}

}  // namespace vel
