/*
 * Divides the phone's area between picture and deck, and converts the layout enums to and from
 * text. The plan function tests its cases in order and the first match wins: a closed hinge, a
 * horizontal fold near the middle, landscape, and last the hinge state in portrait. The reverse
 * lookups compare against rawValue, so each name is spelled in one place.
 */
#include "kit/client/VelLayout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vel {

std::string_view rawValue(VelMode mode) {
    switch (mode) {
        case VelMode::lid: return "lid";
        case VelMode::laptop: return "laptop";
        case VelMode::slate: return "slate";
        case VelMode::full: return "full";
    }
    // Reached only by a value outside the enum. With no default label in the switch, a compiler
    // can point out an enumerator that has no name yet.
    return "";
}

std::string_view rawValue(DeckContent content) {
    switch (content) {
        case DeckContent::keyboardAndTrackpad: return "keyboardAndTrackpad";
        case DeckContent::trackpad: return "trackpad";
        case DeckContent::none: return "none";
    }
    return "";
}

std::optional<VelMode> velMode(std::string_view raw) {
    // A new mode must be added to this list as well, or its name will not be found again.
    for (auto mode : {VelMode::lid, VelMode::laptop, VelMode::slate, VelMode::full})
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

std::optional<DeckContent> deckContent(std::string_view raw) {
    for (auto content : {DeckContent::keyboardAndTrackpad, DeckContent::trackpad, DeckContent::none})
        if (rawValue(content) == raw) return content;
    return std::nullopt;
}

namespace VelLayout {
namespace {

LayoutPlan fullPlan(double w, double h) { return {VelMode::full, {0, 0, w, h}, std::nullopt, DeckContent::none, {}}; }

// Landscape: the drawn keyboard, when wanted, lies over the picture's bottom.
LayoutPlan bottomPlan(double w, double h, bool drawnKeyboard) {
    if (!drawnKeyboard) return fullPlan(w, h);
    // The deck's height follows from the width but stops at 55% of the height: 800 by 400 gives
    // min(275.9, 220) = 220, so the deck starts at y 180 while the picture keeps the whole area
    // beneath it.
    const double deck = std::min(w / 2.9, 0.55 * h);
    return {VelMode::full, {0, 0, w, h}, Rect{0, h - deck, w, deck}, DeckContent::keyboardAndTrackpad, {}};
}

}  // namespace

LayoutPlan plan(Size size, HingeState hinge, std::optional<Rect> fold, double streamAspect, bool keyboardRequested,
                bool keyboardHidden, bool useWhileClosed, bool systemKeyboard, bool fillScreen) {
    using Kind = HingeState::Kind;
    const double w = size.width, h = size.height;
    const bool drawnKeyboard = keyboardRequested && !systemKeyboard;
    // A nearly square area counts as landscape: at 400 wide, the height must exceed 440 to be
    // portrait.
    const bool portrait = h > 1.1 * w;
    const auto deckKind = systemKeyboard || keyboardHidden ? DeckContent::trackpad : DeckContent::keyboardAndTrackpad;

    // With useWhileClosed a closed hinge goes on to the cases below, where portrait treats it like
    // a phone without a hinge.
    if (hinge.kind == Kind::closed && !useWhileClosed)
        return {VelMode::lid, {0, 0, w, h}, std::nullopt, DeckContent::none, std::nullopt};

    // The fold must be wider than tall and lie strictly between 20% and 80% of the height, so
    // between 160 and 640 at a height of 800. Its own strip goes to neither picture nor deck. This
    // comes before the landscape test, so such a fold splits either orientation.
    if (fold && fold->width > fold->height && fold->minY() > 0.2 * h && fold->maxY() < 0.8 * h)
        return {VelMode::laptop, {0, 0, w, fold->minY()}, Rect{0, fold->maxY(), w, h - fold->maxY()}, deckKind, fold};

    if (!portrait) return bottomPlan(w, h, drawnKeyboard);
    switch (hinge.kind) {
        case Kind::partiallyOpen: {
            // With no usable fold given, a strip of 14 points around the middle takes its place: a
            // height of 800 gives a picture of 393, the strip from 393 to 407 and the deck below
            // it.
            const double half = std::max(h / 2 - 7, 0.0);
            return {VelMode::laptop, {0, 0, w, half}, Rect{0, h / 2 + 7, w, half}, deckKind, Rect{0, h / 2 - 7, w, 14}};
        }
        case Kind::noHinge:
        case Kind::closed: {
            // A drawn keyboard needs the deck, so it takes precedence over fillScreen.
            if (fillScreen && !drawnKeyboard) return fullPlan(w, h);
            // Just tall enough for the picture at full width, at most half the area.
            const double aspect = std::isnan(streamAspect) ? 0.5 : std::max(streamAspect, 0.5);
            // At 400 by 800 an aspect of 1.6 gives a picture 250 high, while 0.5 would need all
            // 800 and is held to 400.
            const double split = std::min(h / 2, w / aspect);
            return {VelMode::laptop, {0, 0, w, std::max(split, 0.0)}, Rect{0, split, w, std::max(h - split, 0.0)},
                    deckKind, std::nullopt};
        }
        case Kind::fullyOpen: {
            if (fillScreen && !drawnKeyboard) return fullPlan(w, h);
            // Here the keyboard appears only when it was requested; keyboardHidden, which feeds
            // deckKind, plays no part.
            const auto deck = drawnKeyboard ? DeckContent::keyboardAndTrackpad : DeckContent::trackpad;
            return {VelMode::slate, {0, 0, w, std::max(h / 2, 0.0)}, Rect{0, h / 2, w, std::max(h - h / 2, 0.0)},
                    deck, std::nullopt};
        }
    }
    return fullPlan(w, h);
}

PixelSize viewportPixels(Rect rect, double scale) {
    const auto pixels = [](double product) -> std::int64_t {
        // Converting a value the integer cannot hold would be undefined.
        if (!std::isfinite(product)) return 64;
        const double whole = std::trunc(product);
        // As a double this constant rounds up to 2 to the power 63, the first value that no longer
        // fits, so the test has to be >= and not >.
        if (whole >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
        // A product of 1171.5 gives 1171, while 40 or a negative product gives 64.
        return whole < 64 ? 64 : static_cast<std::int64_t>(whole);
    };
    return {pixels(rect.width * scale), pixels(rect.height * scale)};
}

}  // namespace VelLayout
}  // namespace vel
