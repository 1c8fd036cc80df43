#pragma once

#include "kit/base/Queue.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vel {

// Spaces grabs to the frame rate: a grab may run at once when the last one
// began at least one frame interval ago, else after the rest of it. A plain
// value; the capture's queue owns it and asks it for each wake-up.
class GrabPacing {
public:
    // A grab began at `now`, for pictures at up to `fps` (at least 1).
    void grabbed(TimePoint now, std::int64_t fps);
    // How long a grab wanted at `now` has to wait; zero when it may run now.
    Duration wait(TimePoint now) const;

private:
    TimePoint nextGrab_{};
};

// The same picture again a few times after the screen went still: the
// encoder's rate control spends bits per frame, so a still screen's last
// picture would otherwise stay as coarse as the moving ones were. Two
// refreshes bring text to full sharpness within half a second; then nothing
// more is sent. The first waits long enough for a busy encoder to have
// taken the change's own picture, which a refresh arriving earlier would
// replace. A plain value.
class RefreshLadder {
public:
    // Seconds after the change's picture.
    static constexpr std::array<double, 2> delays{0.15, 0.3};

    // A new picture went out: the ladder starts again from its first step.
    void restart() { done_ = 0; }
    // No more refreshes until the next restart.
    void finish() { done_ = delays.size(); }
    // The wait from the previous step (or the change's picture) to the next
    // refresh; none when the ladder is done.
    std::optional<Duration> nextWait() const;
    // A refresh went out.
    void stepped();

private:
    std::size_t done_ = delays.size();
};

// Stills of the lock screen come at most ten times a second, with at least
// a short pause between one still's end and the next one's start, however
// long a still takes.
Duration waitBeforeNextStill(TimePoint started, TimePoint now);

}  // namespace vel
