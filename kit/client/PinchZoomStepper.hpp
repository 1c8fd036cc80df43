#pragma once

#include "kit/protocol/messages/InputEvent.hpp"

#include <vector>

namespace vel {

// Turns a stream of pinch factors into zoom chords for the Mac's frontmost
// window: Command-equal for each 1.2 times of spreading, Command-minus for
// each 1.2 times of pinching. What is left below one step waits for the next
// factor until reset() drops it (at the end of the pinch). A value type the
// phone app owns; not thread-safe.
struct PinchZoomStepper {
    static constexpr double step = 1.2;

    // The chords that `factor` completes (four events each). A factor that is
    // not a finite number above zero is ignored, and so is one that would take
    // the remainder out of the range of numbers.
    std::vector<InputEvent> feed(double factor);
    void reset() { accumulated_ = 1.0; }
    double accumulated() const { return accumulated_; }

private:
    double accumulated_ = 1.0;
};

}  // namespace vel
