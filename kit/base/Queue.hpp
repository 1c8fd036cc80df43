#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vel {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;
using Duration = SteadyClock::duration;

// Seconds as a floating duration, for the many rules written in seconds
// (`seconds(0.25)`), converted to the queue's own tick.
inline Duration seconds(double s) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}
inline double toSeconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// A handle on a scheduled task. Copies share one timer; cancel() may be called
// from any thread, any number of times, and guarantees that the task does not
// start afterwards when called on the timer's own queue. Dropping the handle
// does not cancel: owners cancel explicitly when they close.
class TimerHandle {
public:
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
        std::function<void()> wake;  // asks the owning queue to drop the wait early
    };

    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void cancel();
    // Scheduled, not cancelled, and (for one-shot timers) not yet run.
    bool isActive() const;

private:
    std::shared_ptr<State> state_;
};

// A serial queue: tasks run one at a time, in order, on one thread (or, for
// the manual queue of the tests, under the test's control with virtual time).
// Objects that live on a queue take it in their constructor and touch their
// state only from tasks on it.
class Queue {
public:
    virtual ~Queue() = default;

    virtual void async(std::function<void()> task) = 0;
    virtual TimerHandle after(Duration delay, std::function<void()> task) = 0;
    // Runs first at now + delay, then on absolute deadlines (next = previous
    // + period); deadlines missed while the queue was busy are skipped, not
    // replayed in a burst.
    virtual TimerHandle every(Duration delay, Duration period, std::function<void()> task) = 0;
    virtual bool isCurrent() const = 0;
    // Whether code bound to this queue may run on the calling thread: the
    // queue's own thread, or one the queue lets act as it (the manual
    // queue's driving thread while it is idle).
    virtual bool isHomeThread() const { return isCurrent(); }
    virtual TimePoint now() const = 0;
    // now() in seconds, as the rules written in seconds read their clock.
    double uptime() const { return toSeconds(now().time_since_epoch()); }
    virtual const std::string& label() const = 0;
};

}  // namespace vel
