/*
 * Runs posted tasks in order of deadline on virtual time, which moves only when a caller or a task
 * moves it. Everything posted becomes an entry in one ordered map, and runOneDueBy takes the first
 * entry out, sets the clock to its deadline and runs it. runUntilIdle and advanceTo repeat that up
 * to a limit, marking their thread as the runner meanwhile. The mutex guards the map, the clock
 * and the thread marks, and is never held while a task runs.
 */
#include "kit/base/ManualQueue.hpp"

namespace vel {

ManualQueue::ManualQueue(std::string label)
    // Virtual time starts well away from the clock's epoch so that code
    // subtracting intervals from "now" never goes below it.
    : label_(std::move(label)), now_(TimePoint{} + std::chrono::hours(24)) {}

TimerHandle ManualQueue::schedule(TimePoint deadline, Duration period, std::function<void()> task) {
    auto state = std::make_shared<TimerHandle::State>();
    std::lock_guard lock(mutex_);
    // The sequence number keeps keys unique and puts equal deadlines in posting order.
    entries_.emplace(Key{deadline, nextSequence_++}, Entry{std::move(task), state, period});
    return TimerHandle(state);
}

void ManualQueue::async(std::function<void()> task) {
    schedule(now(), Duration::zero(), std::move(task));
}

TimerHandle ManualQueue::after(Duration delay, std::function<void()> task) {
    return schedule(now() + delay, Duration::zero(), std::move(task));
}

TimerHandle ManualQueue::every(Duration delay, Duration period, std::function<void()> task) {
    // A period of zero marks a task that runs once, and a negative one would keep the catch-up
    // loop in runOneDueBy from ending.
    if (period <= Duration::zero()) period = std::chrono::milliseconds(1);
    return schedule(now() + delay, period, std::move(task));
}

bool ManualQueue::isCurrent() const {
    std::lock_guard lock(mutex_);
    return runner_ == std::this_thread::get_id();
}

bool ManualQueue::isHomeThread() const {
    std::lock_guard lock(mutex_);
    const auto here = std::this_thread::get_id();
    return runner_ == here || (runner_ == std::thread::id{} && driver_ == here);
}

TimePoint ManualQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualQueue::runOneDueBy(TimePoint limit) {
    Entry entry;
    TimePoint deadline;
    {
        std::lock_guard lock(mutex_);
        for (;;) {
            if (entries_.empty()) return false;
            auto first = entries_.begin();
            if (first->first.first > limit) return false;
            deadline = first->first.first;
            entry = std::move(first->second);
            entries_.erase(first);
            if (!entry.state->cancelled.load()) break;
            entry.state->finished = true;
        }
        // An overdue task has a deadline behind the clock, which must not go back.
        if (deadline > now_) now_ = deadline;
    }
    // Run without the lock, since the task may post, cancel or ask for the time on this queue.
    entry.task();
    // Checked again because the task may have cancelled its own timer.
    if (entry.period == Duration::zero() || entry.state->cancelled.load()) {
        entry.state->finished = true;
        return true;
    }
    std::lock_guard lock(mutex_);
    // A repeating task that fell behind (the queue stalled) runs once late and
    // then at its next time still to come, as a real queue's timer does.
    auto next = deadline + entry.period;
    while (next <= now_) next += entry.period;
    // With a deadline of 10 s, a period of 5 s and the clock at 23 s, 15 and 20 are skipped and
    // the next run is at 25.
    entries_.emplace(Key{next, nextSequence_++}, Entry{std::move(entry.task), entry.state, entry.period});
    return true;
}

std::size_t ManualQueue::runUntilIdle() {
    std::size_t count = 0;
    const auto previous = [&] {
        std::lock_guard lock(mutex_);
        driver_ = std::this_thread::get_id();
        // The earlier runner is put back at the end, so a run started inside a task doesn't clear
        // the outer run's mark.
        return std::exchange(runner_, std::this_thread::get_id());
    }();
    while (runOneDueBy(now())) ++count;
    std::lock_guard lock(mutex_);
    runner_ = previous;
    return count;
}

void ManualQueue::advance(Duration delta) { advanceTo(now() + delta); }

void ManualQueue::advanceTo(TimePoint target) {
    const auto previous = [&] {
        std::lock_guard lock(mutex_);
        driver_ = std::this_thread::get_id();
        return std::exchange(runner_, std::this_thread::get_id());
    }();
    // Tasks added on the way run too if due by the target. From 0 s to 25 s, a 10 s timer runs at
    // 10 and 20, then the clock is set to 25.
    while (runOneDueBy(target)) {
    }
    std::lock_guard lock(mutex_);
    if (target > now_) now_ = target;
    runner_ = previous;
}

void ManualQueue::stall(Duration delta) {
    std::lock_guard lock(mutex_);
    now_ += delta;
}

std::size_t ManualQueue::pending() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    // Cancelled entries stay in the map until a run reaches them, so its size would count too
    // many.
    for (const auto& [key, entry] : entries_)
        if (!entry.state->cancelled.load()) ++count;
    return count;
}

}  // namespace vel
