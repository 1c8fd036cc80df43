#pragma once

#include "kit/client/TouchEngineCore.hpp"

#include <optional>

namespace vel {

// The drawn trackpad of the phone's deck: fingers move the pointer relatively,
// as on a laptop. One finger moves, taps, double-taps into a drag or drags
// after a long press; two or more are handed to the multi-finger tracker
// (scrolling, pinching, gestures) and end in right clicks and multi-finger
// taps. Positions are the trackpad view's points (y down), times the caller's
// monotonic seconds, `tick` included.
//
// Single owner: the phone's trackpad view, on the app's main thread. Nothing
// fails: reports for a finger that is not down are ignored. Dropping the
// engine drops its callbacks.
class TrackpadEngine final : public TouchEngineCore {
public:
    explicit TrackpadEngine(Emit emit) : TouchEngineCore(std::move(emit)) {}

    void began(std::int64_t id, Point at, double time);
    void moved(std::int64_t id, Point to, double time);
    void ended(std::int64_t id, Point at, double time);
    void cancelled(std::int64_t id, double time);
    // Advances what depends on time alone: the long press and momentum.
    void tick(double time);

private:
    struct Tap {
        double time = 0;
        Point point;
    };
    // Ends the sequence's state once no finger is left.
    void sequenceOver();

    bool tapDragCandidate_ = false;
    // The last one-finger tap that clicked: the only link between sequences.
    std::optional<Tap> lastTap_;
};

}  // namespace vel
