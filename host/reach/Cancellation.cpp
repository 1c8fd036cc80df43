/*
 * Lets one thread end another's wait on a descriptor, using a flag paired with an eventfd.
 * cancel() raises both, reset() lowers both, and waitReadable() polls the eventfd beside the
 * descriptor, checking flag and deadline again before each poll.
 */
#include "host/reach/Cancellation.hpp"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

namespace vel {

Cancellation::Cancellation() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Cancellation::cancel() {
    // The flag goes first, so a waiter woken by the eventfd already finds it set.
    cancelled_.store(true);
    if (event_) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(event_.get(), &one, sizeof one);
    }
}

void Cancellation::reset() {
    cancelled_.store(false);
    if (event_) {
        std::uint64_t count = 0;
        // One read clears the whole count, however many cancels added to it; the non-blocking
        // descriptor returns at once if there were none.
        [[maybe_unused]] const auto read = ::read(event_.get(), &count, sizeof count);
    }
}

WaitResult waitReadable(int fd, TimePoint deadline, const Cancellation& cancellation) {
    while (true) {
        if (cancellation.isCancelled()) return WaitResult::cancelled;
        const auto now = SteadyClock::now();
        if (now >= deadline) return WaitResult::timedOut;
        // Round up, so a wait never ends a little before its deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd fds[2] = {{fd, POLLIN, 0}, {cancellation.fd(), POLLIN, 0}};
        const int count = ::poll(fds, cancellation.fd() >= 0 ? 2 : 1, static_cast<int>(left));
        if (count < 0) {
            if (errno == EINTR) continue;
            return WaitResult::failed;
        }
        if (count == 0) continue;  // the loop's checks decide
        // Cancellation wins over data that arrived in the same poll.
        if (fds[1].revents != 0 && cancellation.fd() >= 0) return WaitResult::cancelled;
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) return WaitResult::ready;
        if (fds[0].revents & POLLNVAL) return WaitResult::failed;
    }
}

}  // namespace vel
