/*
 * Works out waits purely from the time points handed in, so each grab and refresh must be reported
 * for the next wait to be right.
 */
#include "platform/capture/CapturePacing.hpp"

#include <algorithm>

namespace vel {

namespace {

constexpr double stillInterval = 0.1;
constexpr double stillPause = 0.02;

}  // namespace

void GrabPacing::grabbed(TimePoint now, std::int64_t fps) {
    nextGrab_ = now + seconds(1.0 / static_cast<double>(std::max<std::int64_t>(fps, 1)));
}

Duration GrabPacing::wait(TimePoint now) const { return now >= nextGrab_ ? Duration::zero() : nextGrab_ - now; }

std::optional<Duration> RefreshLadder::nextWait() const {
    if (done_ >= delays.size()) return std::nullopt;
    const double previous = done_ == 0 ? 0 : delays[done_ - 1];
    // Both delays count from the change's picture, so the second wait is 0.3 - 0.15 = 0.15 s.
    return seconds(delays[done_] - previous);
}

void RefreshLadder::stepped() {
    if (done_ < delays.size()) ++done_;
}

Duration waitBeforeNextStill(TimePoint started, TimePoint now) {
    // A still that took 30 ms leaves 70 ms; one that took 95 ms gets the 20 ms pause.
    return std::max(started + seconds(stillInterval) - now, seconds(stillPause));
}

}  // namespace vel
