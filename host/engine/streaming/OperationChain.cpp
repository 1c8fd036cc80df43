/*
 * Keeps operations in a queue and starts each from the `done` of the one before; running_ stays
 * true until startNext() finds nothing waiting.
 */
#include "host/engine/streaming/OperationChain.hpp"

#include "kit/base/QueueAffinity.hpp"
#include <atomic>

namespace vel {

void OperationChain::run(Operation operation) {
    VEL_ON_QUEUE(*queue_);
    waiting_.push_back(std::move(operation));
    if (!running_) startNext();
}

void OperationChain::startNext() {
    VEL_ON_QUEUE(*queue_);
    if (waiting_.empty()) {
        running_ = false;
        return;
    }
    running_ = true;
    auto operation = std::move(waiting_.front());
    waiting_.pop_front();
    std::weak_ptr<OperationChain> weak = weak_from_this();
    auto called = std::make_shared<std::atomic<bool>>(false);
    auto queue = queue_;
    // A second call of `done` must not start two operations at once.
    operation([weak, called, queue] {
        // Atomic because `done` may come from several threads; only the first call gets past. An
        // operation that never calls it holds up all later ones.
        if (called->exchange(true)) return;
        queue->async([weak] {
            if (auto chain = weak.lock()) chain->startNext();
        });
    });
}

}  // namespace vel
