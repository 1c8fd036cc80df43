/*
 * Joins the monotonic clock's seconds and nanoseconds into one microsecond count, dropping the
 * remainder.
 */
#include "kit/media/VelClock.hpp"

#include <ctime>

namespace vel::VelClock {

std::uint64_t nowMicros() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace vel::VelClock
