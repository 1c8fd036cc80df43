#pragma once

#include <atomic>
#include <memory>

namespace vel {

// Whether work handed to another queue is still wanted. Its owner keeps one
// for each phone session it serves, gives a copy to every job it queues for
// that session, and cancels it as the session ends; a job looks before
// each costly step and stops there, so a worker drains an ended session's
// jobs at once instead of doing them for nobody. Copies share one mark;
// any thread. Made live; cancelled for good.
class WorkToken {
public:
    void cancel() const { mark_->store(true, std::memory_order_relaxed); }
    bool cancelled() const { return mark_->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> mark_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vel
