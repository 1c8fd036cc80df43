#pragma once

#include "kit/base/Queue.hpp"

#include <deque>
#include <functional>
#include <memory>

namespace vel {

// Runs asynchronous operations one at a time, in the order given: each starts
// only after the one before has called its `done`. Lives on one queue; `done`
// may be called from any thread.
class OperationChain : public std::enable_shared_from_this<OperationChain> {
public:
    using Done = std::function<void()>;
    using Operation = std::function<void(Done done)>;

    explicit OperationChain(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    // On the chain's queue.
    void run(Operation operation);
    bool isIdle() const { return !running_ && waiting_.empty(); }

private:
    void startNext();

    std::shared_ptr<Queue> queue_;
    std::deque<Operation> waiting_;
    bool running_ = false;
};

}  // namespace vel
