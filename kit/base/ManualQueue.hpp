#pragma once

#include "kit/base/Queue.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vel {

// A queue for tests: nothing runs until the test says so, and time is
// virtual. The same code that runs on a SerialQueue runs here, so rules of
// 10, 20 or 90 seconds are tested without sleeping. Posting is thread-safe;
// running happens on the thread that calls runUntilIdle/advance.
class ManualQueue final : public Queue {
public:
    explicit ManualQueue(std::string label = "manual");

    void async(std::function<void()> task) override;
    TimerHandle after(Duration delay, std::function<void()> task) override;
    TimerHandle every(Duration delay, Duration period, std::function<void()> task) override;
    bool isCurrent() const override;
    // Also the thread that drives it (made it, or ran it last) while idle:
    // a test calls queue-bound code directly between its runs.
    bool isHomeThread() const override;
    TimePoint now() const override;
    const std::string& label() const override { return label_; }

    // Runs every task that is due at the current virtual time, including
    // those that the tasks themselves add; returns how many ran.
    std::size_t runUntilIdle();
    // Moves virtual time forward, running each task at its own deadline in
    // deadline order (ties in posting order).
    void advance(Duration delta);
    void advanceTo(TimePoint target);
    // Moves virtual time forward without running anything, as one long task
    // holds a real queue: what fell due meanwhile runs late, at the next run,
    // and a repeating task once, not once for each time it missed.
    void stall(Duration delta);
    // Tasks and timers still waiting (cancelled ones are not counted).
    std::size_t pending() const;

private:
    struct Entry {
        std::function<void()> task;
        std::shared_ptr<TimerHandle::State> state;
        Duration period{};
    };
    using Key = std::pair<TimePoint, std::uint64_t>;

    TimerHandle schedule(TimePoint deadline, Duration period, std::function<void()> task);
    bool runOneDueBy(TimePoint limit);

    std::string label_;
    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
    std::uint64_t nextSequence_ = 0;
    TimePoint now_;
    std::thread::id runner_{};
    std::thread::id driver_ = std::this_thread::get_id();
};

}  // namespace vel
