#pragma once

#include "kit/base/Queue.hpp"
#include "platform/status/SystemProbes.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

// The processors' load between two samples, for every status build at
// once. It keeps the last sample, so a read 0.3 … 60 s after the previous
// one answers at once with the average since then; any other read measures
// for half a second, on a timer of its own queue, so no caller's thread
// waits for it. Reads that come while a measurement runs share its result
// instead of starting their own: however many builds ask, one half-second
// measurement is running at most. Any thread may read; `done` runs on the
// load's queue. Its tasks and timer hold it weakly; a load dropped before
// it answers never does.
class CpuLoad : public std::enable_shared_from_this<CpuLoad> {
public:
    using Sampler = std::function<std::optional<CpuSample>()>;
    using Done = std::function<void(std::optional<double>)>;

    static constexpr double youngest = 0.3;
    static constexpr double oldest = 60;
    static constexpr double measuringTime = 0.5;

    // `sample` reads the kernel's counters (tests give fakes); it runs on `queue`.
    static std::shared_ptr<CpuLoad> make(std::shared_ptr<Queue> queue, Sampler sample);
    ~CpuLoad();

    // 0 … 1; none when no sample can be read or no tick passed.
    void read(Done done);

private:
    CpuLoad(std::shared_ptr<Queue> queue, Sampler sample) : queue_(std::move(queue)), sample_(std::move(sample)) {}
    void readOnQueue(Done done);
    void finishMeasuring();
    // The load from `baseline` to a new sample, which becomes the cached one
    // (so `baseline` is a copy: it may be the cached one).
    std::optional<double> loadSince(CpuSample baseline);

    std::shared_ptr<Queue> queue_;
    Sampler sample_;

    // On the queue.
    bool empty_ = true;
    CpuSample cached_;
    TimePoint cachedAt_{};
    std::optional<CpuSample> measuringFrom_;
    std::vector<Done> waiting_;
    TimerHandle timer_;
};

}  // namespace vel
