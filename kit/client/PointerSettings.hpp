#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/VelJSON.hpp"

namespace vel {

// How the user wants the touch engines to behave. The phone app keeps the
// stored form and hands the value to the engines; both read it at every event.
struct PointerSettings {
    double speed = 1.0;             // trackpad: pointer gain factor
    bool naturalScrolling = true;   // both: scroll direction
    bool tapToClick = true;         // trackpad: whether a one-finger tap clicks
    bool acceleration = true;       // trackpad: speed-dependent gain
    bool gestures = true;           // both: pinch, swipes, four-finger pinch, multi-finger taps

    bool operator==(const PointerSettings&) const = default;

    // The stored form: an object with "speed", "naturalScrolling",
    // "tapToClick", "acceleration" and "gestures", written in that order.
    // Empty when it cannot be written (a speed that is not finite).
    Bytes encoded() const;
    // All five keys are required and no default is filled in: a missing key or
    // a value of the wrong type (1 for a Boolean) throws JSONError, and the
    // caller keeps what it had.
    static PointerSettings decode(ByteSpan stored);
    static PointerSettings fromJSON(const Json& json);
};

}  // namespace vel
