#pragma once

#include "kit/base/Queue.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace vel {

// A run of steps on the main queue, one after another, that never blocks
// the thread: a step calls `next` when its work (a capture, a glide) is
// done, and waits are timers. `stop` skips the steps still to come (a
// failed capture ends the run), and the finishing work runs once either
// way. Lives on `queue`, which must outlive the run; the chain keeps
// itself alive while a step's `next` is pending.
class StepChain : public std::enable_shared_from_this<StepChain> {
public:
    using Next = std::function<void()>;
    using Step = std::function<void(Next next)>;

    static std::shared_ptr<StepChain> make(Queue& queue) { return std::shared_ptr<StepChain>(new StepChain(queue)); }

    StepChain& then(Step step);
    StepChain& wait(double seconds);
    // Starts the steps; `finished` runs after the last one or after `stop`.
    void run(std::function<void()> finished);
    // The steps not yet started are skipped and the finishing work runs
    // at once; a `next` that comes later does nothing.
    void stop();

private:
    explicit StepChain(Queue& queue) : queue_(queue) {}
    void advance();
    void finish();

    Queue& queue_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool stopped_ = false;
    bool finished_ = false;
    std::function<void()> onFinished_;
};

}  // namespace vel
