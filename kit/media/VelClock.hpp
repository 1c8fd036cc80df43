#pragma once

#include <cstdint>

namespace vel::VelClock {

// Microseconds of CLOCK_MONOTONIC, the clock of the queues' timers, counted
// from boot. Capture times, encoder times and packet stamps all use it, so
// any two of them can be subtracted.
std::uint64_t nowMicros();

}  // namespace vel::VelClock
