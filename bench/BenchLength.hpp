#pragma once

// How long each benchmark measures. `make bench` takes the full length; the
// smoke run of `make test` sets VELMORA_BENCH_SMOKE, and every case then
// takes its least, so that a benchmark that no longer runs fails CI in
// seconds. A smoke run's figures mean nothing.

#include <cstdlib>

namespace vel::testing {

inline bool benchSmokeRun() {
    static const bool smoke = std::getenv("VELMORA_BENCH_SMOKE") != nullptr;
    return smoke;
}

// `full` when measuring, `least` in a smoke run.
template <typename T>
T benchLength(T full, T least) {
    return benchSmokeRun() ? least : full;
}

}  // namespace vel::testing
