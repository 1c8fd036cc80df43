#pragma once

// A run's latency figures as counters of its benchmark, each name after
// `prefix`: arrived, dropped, and p50_ms, p99_ms and max_ms over the
// pictures that arrived (left out when none did). On the benchmark's thread.

#include "bench/LatencyFigures.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace vel::testing {

inline void latencyCounters(benchmark::State& state, const std::string& prefix, const LatencyFigures& figures) {
    state.counters[prefix + "arrived"] = double(figures.arrived);
    state.counters[prefix + "dropped"] = double(figures.dropped);
    if (figures.p50) state.counters[prefix + "p50_ms"] = *figures.p50;
    if (figures.p99) state.counters[prefix + "p99_ms"] = *figures.p99;
    if (figures.max) state.counters[prefix + "max_ms"] = *figures.max;
}

}  // namespace vel::testing
