#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/UniqueFd.hpp"

#include <atomic>

namespace vel {

// Ends blocking network waits from another thread at once: a flag for the
// code that checks between steps, and an eventfd that is readable while the
// flag is set, for the code that sits in poll(). Cancel from any thread;
// reset only from the thread whose waits it ends, once they have returned.
// If the eventfd cannot be made, waits still end at their next check.
class Cancellation {
public:
    Cancellation();
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    void reset();
    // Readable while cancelled; -1 when there is no eventfd.
    int fd() const { return event_.get(); }

private:
    std::atomic<bool> cancelled_{false};
    UniqueFd event_;
};

// How a wait for one descriptor ended.
enum class WaitResult { ready, timedOut, cancelled, failed };

// Waits until `fd` is readable, `deadline` passes or `cancellation` is
// cancelled. Other events (a signal) do not move the deadline.
WaitResult waitReadable(int fd, TimePoint deadline, const Cancellation& cancellation);

}  // namespace vel
