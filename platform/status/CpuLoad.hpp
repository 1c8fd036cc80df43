#pragma once

#include "platform/status/SystemProbes.hpp"

#include <functional>
#include <mutex>
#include <optional>

namespace vel {

// The processors' load between two probes. It keeps the last sample, so a
// probe 0.3 … 60 s after the previous one answers at once with the average
// since then; any other probe measures for half a second, sleeping outside
// the lock so that a concurrent probe is not held by it. Any thread; one
// per host. The clock, the sleep and the sampler are injected for tests.
class CpuLoad {
public:
    struct Means {
        std::function<double()> uptime;  // seconds, monotonic
        std::function<void(double seconds)> sleep;
        std::function<std::optional<CpuSample>()> sample;
    };
    // The real clock, sleep and /proc/stat below `root`.
    static Means standardMeans(const std::filesystem::path& root);

    explicit CpuLoad(Means means) : means_(std::move(means)) {}

    // 0 … 1; none when no sample can be read or no tick passed.
    std::optional<double> load();

private:
    Means means_;
    std::mutex mutex_;
    bool empty_ = true;
    CpuSample cached_;
    double cachedAt_ = 0;
};

}  // namespace vel
