// Where the keyboard, the trackpad and the grilles sit inside the deck.

#include "kit/client/VelLayout.hpp"

#include <algorithm>

namespace vel::VelLayout {
namespace {

// Unlike a rectangle of nothing, an inset past the middle leaves a line or
// a point the caller can still place and draw.
Rect inset(Rect r, double dx, double dy) {
    // The origin moves by the full inset even when the size is clamped: a width of 10 inset by 8
    // ends up 0 wide at x + 8.
    return {r.x + dx, r.y + dy, std::max(r.width - 2 * dx, 0.0), std::max(r.height - 2 * dy, 0.0)};
}

double midX(Rect r) { return r.x + r.width / 2; }
double midY(Rect r) { return r.y + r.height / 2; }

Rect centredSquare(double cx, double cy, double side) { return {cx - side / 2, cy - side / 2, side, side}; }

// The click bar under a trackpad: as wide as the trackpad, or a narrower
// pill a little below it.
Rect buttonBelow(Rect trackpad, double b, bool pill) {
    if (!pill) return {trackpad.minX(), trackpad.maxY(), trackpad.width, b};
    // The pill is centred, 0.31 being half of 0.62. Its gap of a quarter of b and height of three
    // quarters add up to b, so both shapes end at the same y and callers can reserve b for either.
    return {midX(trackpad) - 0.31 * trackpad.width, trackpad.maxY() + 0.25 * b, 0.62 * trackpad.width, 0.75 * b};
}

void trackpadOnly(DeckParts& parts, Rect inner, const DeckStyle& style) {
    // The side margin is the larger of 6% and the style's column, not their sum.
    const Rect area = inset(inner, std::max(0.06 * inner.width, style.sideColumn), 0.06 * inner.height);
    if (style.trackball) {
        // The ring is limited by width, height and a fixed 420: an area of 400 by 300 gives a ring
        // of 280, and the ball inside it measures 207.2. Both share one centre.
        const double d = std::min({0.7 * area.width, area.height, 420.0});
        parts.button = centredSquare(midX(area), midY(area), d);
        parts.trackpad = centredSquare(midX(area), midY(area), 0.74 * d);
    } else if (style.trackpadButton) {
        const double r = style.pillTrackpad ? 0.34 : 0.24;
        // Dividing by 1 + r leaves exactly r times the trackpad's height for the bar: with r at
        // 0.24, a height of 124 splits into 100 and 24.
        const Rect trackpad{area.minX(), area.minY(), area.width, area.height / (1 + r)};
        parts.trackpad = trackpad;
        parts.button = buttonBelow(trackpad, r * trackpad.height, style.pillTrackpad);
    } else {
        parts.trackpad = area;
    }
}

void keyboardAndTrackpad(DeckParts& parts, Rect deck, Rect inner, const KeyboardLayout& layout,
                         const DeckStyle& style, double topPad, double grille) {
    // Room for side grilles is taken off both sides before the keyboard is measured, so it cannot
    // grow into them.
    const double s = style.sideSpeakers ? 0.065 * inner.width : 0;
    const Rect area = inset(inner, s, 0);
    const double aspect = layout.width / layout.height;
    // The keyboard starts at 58% of the height and may stretch to 1.35 times its natural aspect.
    // If the width cannot reach 0.9 of that aspect, the height shrinks instead. For an area of 400
    // by 400 and an aspect of 2.5, k starts at 232, but 400 / 232 is below 2.25, so k becomes
    // 177.8.
    double k = 0.58 * area.height;
    const double w = std::min(area.width, 1.35 * aspect * k);
    if (w / k < 0.9 * aspect) k = w / (0.9 * aspect);
    const Rect keyboard{midX(area) - w / 2, area.minY(), w, k};
    parts.keyboard = keyboard;

    if (style.topSpeaker) {
        // Fits the inset made in deckLayout, 1.6 times topPad plus the grille: 0.8 lies above the
        // grille and 0.8 between it and the keyboard. A top speaker also takes precedence when
        // both kinds are set.
        parts.speakers = {Rect{keyboard.minX(), deck.minY() + 0.8 * topPad, keyboard.width, grille}};
    } else if (style.sideSpeakers) {
        // The middle of the strip between the keyboard and the inner edge on each side; the
        // grilles are centred there, so they move outward when the keyboard is narrower than its
        // area.
        const double left = (inner.minX() + keyboard.minX()) / 2, right = (keyboard.maxX() + inner.maxX()) / 2;
        parts.speakers = {Rect{left - s / 4, keyboard.minY(), s / 2, k}, Rect{right - s / 4, keyboard.minY(), s / 2, k}};
    }

    const double gap = std::max(0.08 * k, 10.0);
    const double free = inner.maxY() - keyboard.maxY() - gap;
    // With 24 points or less below the gap the keyboard stands alone, and trackpad and button stay
    // empty.
    if (free <= 24) return;
    const double top = keyboard.maxY() + gap;

    if (style.trackball) {
        const double d = std::min(0.3 * deck.width, free);
        parts.button = centredSquare(midX(inner), top + free / 2, d);
        parts.trackpad = centredSquare(midX(inner), top + free / 2, 0.62 * d);
        return;
    }
    // An r of 0 means no bar, so the same sums serve a trackpad with or without one.
    const double r = style.trackpadButton ? (style.pillTrackpad ? 0.34 : 0.24) : 0;
    const double t = style.pillTrackpad ? 2.0 : 1.45;
    const double limit = free / (1 + r);
    // Side columns wider than the deck leave a trackpad 0 wide, never a negative one.
    const double tw = std::max(std::min({inner.width - 2 * style.sideColumn, style.trackpadScale * limit * 2.05,
                                         style.trackpadScale * deck.width * 0.64}),
                               0.0);
    // The width is chosen first and the height follows from the ratio t, up to the limit. In a
    // deck 400 wide with 200 free, a plain style gives a width of 256 and a height of 176.6.
    const double th = std::min(tw / t, limit);
    // Half of what trackpad and bar leave over, which centres the two together in the free space.
    const double slack = (free - (1 + r) * th) / 2;
    const Rect trackpad{midX(inner) - tw / 2, top + slack, tw, th};
    parts.trackpad = trackpad;
    if (style.trackpadButton) parts.button = buttonBelow(trackpad, r * th, style.pillTrackpad);
}

}  // namespace

DeckParts deckLayout(Rect deck, const KeyboardLayout& layout, DeckContent content, const DeckStyle& style) {
    const double w = deck.width, h = deck.height;
    // The paddings grow with the deck but have a floor: a deck 400 wide gets 10 on each side, and
    // one below 240 gets 6.
    const double sidePad = std::max(0.025 * w, 6.0);
    const double topPad = std::max(0.035 * h, 6.0);
    const double bottomPad = std::max(0.02 * h, 6.0);
    const double grille = std::max(0.02 * h, 4.0);
    // With a top speaker the content starts lower for every kind of deck, though only the keyboard
    // layout adds the grille.
    const double topInset = style.topSpeaker ? 1.6 * topPad + grille : topPad;
    const Rect inner{deck.minX() + sidePad, deck.minY() + topInset, std::max(w - 2 * sidePad, 0.0),
                     std::max(h - topInset - bottomPad, 0.0)};

    DeckParts parts;
    switch (content) {
        case DeckContent::none: break;
        case DeckContent::trackpad: trackpadOnly(parts, inner, style); break;
        case DeckContent::keyboardAndTrackpad:
            keyboardAndTrackpad(parts, deck, inner, layout, style, topPad, grille);
            break;
    }
    return parts;
}

KeyboardAndTrackpad deckParts(Rect deck, const KeyboardLayout& layout, DeckContent content, bool pillTrackpad) {
    DeckStyle style;
    style.pillTrackpad = pillTrackpad;
    auto parts = deckLayout(deck, layout, content, style);
    return {parts.keyboard, parts.trackpad};
}

}  // namespace vel::VelLayout
