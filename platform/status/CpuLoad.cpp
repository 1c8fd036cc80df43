/*
 * Measures CPU load as the busy share of the time between two samples. A read hops to the queue
 * and uses the last sample as its baseline when the age fits; otherwise it takes a fresh one and
 * waits on a timer, and reads that come meanwhile share that result.
 */
#include "platform/status/CpuLoad.hpp"

#include <algorithm>

namespace vel {

std::shared_ptr<CpuLoad> CpuLoad::make(std::shared_ptr<Queue> queue, Sampler sample) {
    return std::shared_ptr<CpuLoad>(new CpuLoad(std::move(queue), std::move(sample)));
}

CpuLoad::~CpuLoad() { timer_.cancel(); }

void CpuLoad::read(Done done) {
    queue_->async([weak = weak_from_this(), done = std::move(done)]() mutable {
        // A read whose object is gone by then gets no answer.
        if (auto self = weak.lock()) self->readOnQueue(std::move(done));
    });
}

void CpuLoad::readOnQueue(Done done) {
    if (measuringFrom_) {
        waiting_.push_back(std::move(done));
        return;
    }
    const double age = toSeconds(queue_->now() - cachedAt_);
    if (!empty_ && age >= youngest && age <= oldest) {
        done(loadSince(cached_));
        return;
    }
    // Too young a sample averages over too little time, too old a one
    // says little about now: measure afresh.
    measuringFrom_ = sample_();
    if (!measuringFrom_) {
        done(std::nullopt);
        return;
    }
    waiting_.push_back(std::move(done));
    timer_ = queue_->after(seconds(measuringTime), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->finishMeasuring();
    });
}

void CpuLoad::finishMeasuring() {
    const auto baseline = *measuringFrom_;
    measuringFrom_.reset();
    const auto load = loadSince(baseline);
    for (auto& done : std::exchange(waiting_, {})) done(load);
}

// The baseline comes by value because cached_, which readOnQueue() passes, is overwritten before
// the subtraction.
std::optional<double> CpuLoad::loadSince(CpuSample baseline) {
    const auto second = sample_();
    if (!second) return std::nullopt;
    cached_ = *second;
    cachedAt_ = queue_->now();
    empty_ = false;
    // Equal totals would mean dividing by zero. Busy 100 to 150 with total 1000 to 1200 gives 50 /
    // 200 = 0.25.
    if (second->total == baseline.total) return std::nullopt;
    const double busy = static_cast<double>(second->busy - baseline.busy);
    const double total = static_cast<double>(second->total - baseline.total);
    return std::min(1.0, busy / total);
}

}  // namespace vel
