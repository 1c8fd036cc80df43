#pragma once

#include "kit/base/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The values the layout planner works with: plain data, safe to copy and
// share between threads.
namespace vel {

// What the phone's hinge reports. The angle is carried along but decides
// nothing.
struct HingeState {
    enum class Kind : std::uint8_t { partiallyOpen, noHinge, closed, fullyOpen };

    Kind kind = Kind::noHinge;
    double angleDegrees = 0;  // read only for `partiallyOpen`

    static HingeState partiallyOpen(double angleDegrees) { return {Kind::partiallyOpen, angleDegrees}; }
    static HingeState noHinge() { return {Kind::noHinge, 0}; }
    static HingeState closed() { return {Kind::closed, 0}; }
    static HingeState fullyOpen() { return {Kind::fullyOpen, 0}; }

    friend bool operator==(const HingeState& a, const HingeState& b) {
        return a.kind == b.kind && (a.kind != Kind::partiallyOpen || a.angleDegrees == b.angleDegrees);
    }
};

// How the phone shows the Mac, named after a laptop's postures.
enum class VelMode : std::uint8_t { lid, laptop, slate, full };

// What the lower deck holds.
enum class DeckContent : std::uint8_t { keyboardAndTrackpad, trackpad, none };

// The raw values are the case names; parsing accepts exactly those.
std::string_view rawValue(VelMode mode);
std::string_view rawValue(DeckContent content);
std::optional<VelMode> velMode(std::string_view raw);
std::optional<DeckContent> deckContent(std::string_view raw);

struct LayoutPlan {
    VelMode mode = VelMode::full;
    Rect screenRect;                // where the Mac's picture goes
    std::optional<Rect> deckRect;   // the lower deck, when there is one
    DeckContent deck = DeckContent::none;
    std::optional<Rect> hingeRect;  // the band a physical hinge covers

    bool operator==(const LayoutPlan&) const = default;
};

}  // namespace vel
