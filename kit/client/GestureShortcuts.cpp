/*
 * Maps a trackpad gesture to the key events that trigger the matching action on the Mac, choosing
 * by the kind of gesture held in its variant. The chords are the usual macOS shortcuts, so they
 * act as expected only while the Mac keeps those settings.
 */
#include "kit/client/GestureShortcuts.hpp"

#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

namespace vel::GestureShortcuts {

// For example, control and command with d give six events: control, command and d down, then d,
// command and control up.
std::vector<InputEvent> chord(const std::vector<std::uint16_t>& modifiers, std::uint16_t key) {
    return keyChord(modifiers, key);
}

std::vector<InputEvent> events(const TrackpadGesture& gesture) {
    using namespace MacKeyCode;
    struct Visitor {
        std::vector<InputEvent> operator()(const TrackpadGesture::Swipe& swipe) const {
            // The desktop follows the fingers: a swipe to the left brings the
            // desktop on the right.
            switch (swipe.direction) {
                case SwipeDirection::up: return chord({control}, upArrow);
                case SwipeDirection::down: return chord({control}, downArrow);
                case SwipeDirection::left: return chord({control}, rightArrow);
                case SwipeDirection::right: return chord({control}, leftArrow);
            }
            return {};
        }
        std::vector<InputEvent> operator()(const TrackpadGesture::Tap& tap) const {
            if (tap.fingers == 3) return chord({control, command}, d);
            return {};
        }
        std::vector<InputEvent> operator()(const TrackpadGesture::Pinch&) const { return {}; }
        std::vector<InputEvent> operator()(const TrackpadGesture::FourFingerPinch& pinch) const {
            // Spreading sends F11 with no modifiers, just its press and release.
            return pinch.spread ? chord({}, f11) : chord({command}, space);
        }
        std::vector<InputEvent> operator()(const TrackpadGesture::PinchEnded&) const { return {}; }
    };
    // The visitor needs an overload for each kind of gesture, so a new kind in the variant does
    // not compile until it is handled here.
    return std::visit(Visitor{}, gesture.value);
}

}  // namespace vel::GestureShortcuts
