#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/client/LayoutPlan.hpp"
#include "kit/keyboard/KeyboardLayout.hpp"

#include <cstdint>
#include <optional>
#include <vector>

// Where the Mac's picture, the drawn keyboard and the trackpad go on the
// phone: pure arithmetic on sizes in points (y growing downwards), without
// state; callable from any thread. Nothing fails: an inset larger than its
// rectangle leaves a width or height of 0.
namespace vel::VelLayout {

// How the deck is drawn; the app derives it from the current look.
struct DeckStyle {
    bool pillTrackpad = false;   // a wide pill-shaped trackpad
    bool trackball = false;      // a ball in a ring instead of a trackpad
    bool sideSpeakers = false;   // grilles left and right of the keyboard
    bool topSpeaker = false;     // one grille above the keyboard
    double trackpadScale = 1.0;  // multiplies the trackpad's size limits
    bool trackpadButton = false; // a separate click bar below the trackpad
    double sideColumn = 0;       // width kept free on each side of the trackpad

    bool operator==(const DeckStyle&) const = default;
};

// The deck's parts, in the deck's own coordinates.
struct DeckParts {
    std::optional<Rect> keyboard;
    std::optional<Rect> trackpad;
    std::optional<Rect> button;  // the trackpad's click bar, or the ring around a trackball
    std::vector<Rect> speakers;

    bool operator==(const DeckParts&) const = default;
};

struct KeyboardAndTrackpad {
    std::optional<Rect> keyboard;
    std::optional<Rect> trackpad;

    bool operator==(const KeyboardAndTrackpad&) const = default;
};

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const PixelSize&) const = default;
};

// The posture and its rectangles for a drawing area of `size`. A stream
// aspect below 0.5 (or not a number) counts as 0.5.
LayoutPlan plan(Size size, HingeState hinge, std::optional<Rect> fold, double streamAspect, bool keyboardRequested,
                bool keyboardHidden, bool useWhileClosed, bool systemKeyboard, bool fillScreen);

// Where the keyboard, trackpad, button and speaker grilles go in `deck`.
DeckParts deckLayout(Rect deck, const KeyboardLayout& layout, DeckContent content, const DeckStyle& style);

// `deckLayout` with a plain style, only the pill shape chosen.
KeyboardAndTrackpad deckParts(Rect deck, const KeyboardLayout& layout, DeckContent content, bool pillTrackpad);

// The stream size to ask for: each side times `scale`, truncated, at least
// 64. A product that is not finite gives 64.
PixelSize viewportPixels(Rect rect, double scale);

}  // namespace vel::VelLayout
