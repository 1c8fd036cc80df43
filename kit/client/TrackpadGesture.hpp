#pragma once

#include "kit/client/SwipeDirection.hpp"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

namespace vel {

// What the fingers did, beyond pointing and scrolling. The touch engines hand
// it to the phone app, or turn it into key chords when the app takes none.
struct TrackpadGesture {
    // Three or more fingers moved together more than 45 pt.
    struct Swipe {
        std::int64_t fingers = 3;
        SwipeDirection direction = SwipeDirection::up;
        bool operator==(const Swipe&) const = default;
    };
    // A quick tap with three or more fingers.
    struct Tap {
        std::int64_t fingers = 3;
        bool operator==(const Tap&) const = default;
    };
    // Two fingers changed their spread: new spread / previous spread.
    struct Pinch {
        double factor = 1;
        bool operator==(const Pinch&) const = default;
    };
    // Four or more fingers spread apart (true) or pinched together (false).
    struct FourFingerPinch {
        bool spread = true;
        bool operator==(const FourFingerPinch&) const = default;
    };
    // A two-finger pinch ended.
    struct PinchEnded {
        bool operator==(const PinchEnded&) const = default;
    };

    using Case = std::variant<Swipe, Tap, Pinch, FourFingerPinch, PinchEnded>;

    template <typename T>
        requires std::is_constructible_v<Case, T&&>
    TrackpadGesture(T&& gesture) : value(std::forward<T>(gesture)) {}

    Case value;

    template <typename T>
    const T* as() const {
        return std::get_if<T>(&value);
    }

    bool operator==(const TrackpadGesture&) const = default;
};

}  // namespace vel
