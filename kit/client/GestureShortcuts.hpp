#pragma once

#include "kit/client/TrackpadGesture.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vel::GestureShortcuts {

// A key chord as events: each modifier down in order, the key down and up,
// then the modifiers up in reverse order.
std::vector<InputEvent> chord(const std::vector<std::uint16_t>& modifiers, std::uint16_t key);

// The key chords a gesture stands for on the Mac when the phone app takes
// the gesture itself no more; empty for a gesture that has none (a pinch, a
// tap with other than three fingers).
std::vector<InputEvent> events(const TrackpadGesture& gesture);

// One row of the gesture table the app shows; the texts are not translated.
struct GuideRow {
    std::string_view gesture;
    std::string_view action;
};

inline constexpr std::array<GuideRow, 13> guide{{
    {"Tap", "Click"},
    {"Two-finger tap", "Right-click (or hold control and tap)"},
    {"Double-tap and hold, then move", "Drag"},
    {"Hold one finger still, then move", "Drag"},
    {"Two-finger drag", "Scroll (with momentum)"},
    {"Two-finger pinch on the trackpad", "Zoom in or out (⌘+ / ⌘–)"},
    {"Pinch on the computer's screen", "Magnify the picture on this iPhone"},
    {"Three or four fingers up", "Mission Control"},
    {"Three or four fingers down", "App Exposé"},
    {"Three or four fingers left / right", "Switch desktop or full-screen app"},
    {"Three-finger tap", "Look Up"},
    {"Four fingers spread apart", "Show Desktop"},
    {"Four fingers pinched together", "Spotlight"},
}};

}  // namespace vel::GestureShortcuts
