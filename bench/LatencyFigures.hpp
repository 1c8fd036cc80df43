#pragma once

// What became of a run of pictures: how many arrived, how many never did,
// and the percentiles of the ones that arrived. A picture that never arrived
// has no time, so it is counted apart rather than folded into the times,
// where it would make p99 infinite once one picture in a hundred is lost.
// A plain value; any thread.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace vel::testing {

struct LatencyFigures {
    std::size_t arrived = 0;
    std::size_t dropped = 0;
    // Milliseconds over the pictures that arrived; none when none did.
    std::optional<double> p50;
    std::optional<double> p99;
    std::optional<double> max;
};

// `pictures` holds one entry per picture: its time in milliseconds, or none
// when it never arrived. Percentile p is the sorted times' entry at index
// ⌊n·p⌋, so p99 of 100 times is the largest and of 600 the sixth largest.
inline LatencyFigures latencyFigures(const std::vector<std::optional<double>>& pictures) {
    LatencyFigures figures;
    std::vector<double> times;
    for (const auto& picture : pictures) {
        if (picture) {
            times.push_back(*picture);
        } else {
            ++figures.dropped;
        }
    }
    figures.arrived = times.size();
    if (times.empty()) return figures;
    std::sort(times.begin(), times.end());
    figures.p50 = times[times.size() / 2];
    figures.p99 = times[times.size() * 99 / 100];
    figures.max = times.back();
    return figures;
}

}  // namespace vel::testing
