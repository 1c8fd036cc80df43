/*
 * Turns pointer requests into XTEST motion and button events. Relative, absolute and placing moves
 * all end in the private moveTo, which clamps the target to the displays, remembers it with the
 * time and sends it. Relative moves start from that remembered point while it is fresh.
 */
#include "platform/input/XTestPointer.hpp"

#include "platform/input/PointerGeometry.hpp"

#include <cstdlib>

namespace vel {
namespace {

std::uint8_t xButton(MouseButton button) {
    switch (button) {
        case MouseButton::left: return 1;
        case MouseButton::middle: return 2;
        case MouseButton::right: return 3;
    }
    return 1;
}

// The server's pointer lags behind what was just posted; for this long the
// injector trusts its own last position.
constexpr auto placedTrust = std::chrono::milliseconds(500);

Point middle(Rect r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

}  // namespace

XTestPointer::XTestPointer(XTestConnection& connection, const Queue& clock) : x_(connection), clock_(clock) {}

const std::vector<Rect>& XTestPointer::displays() {
    if (!displays_) {
        displays_ = x_.monitors();
        if (displays_->empty()) displays_->push_back(x_.rootBounds());
    }
    return *displays_;
}

Point XTestPointer::location(Rect shown) {
    // With the pointer at x 100, two quick moves by 10 reach 120; asking the server, which may
    // still say 100, could give 110 twice.
    if (placed_ && clock_.now() - placed_->time < placedTrust) return placed_->location;
    return x_.pointer().value_or(middle(shown));
}

void XTestPointer::moveTo(Point target, Rect shown) {
    const Point p = PointerGeometry::clampToDisplays(target, displays(), shown);
    // Remembers the clamped point, so pushing against an edge builds up no distance to undo.
    placed_ = Placed{p, clock_.now()};
    x_.motion(p);
}

void XTestPointer::moveBy(double dx, double dy, Rect shown) {
    const Point from = location(shown);
    moveTo(Point{from.x + dx, from.y + dy}, shown);
}

void XTestPointer::moveTo(double x, double y, Rect shown) { moveTo(PointerGeometry::moveToTarget(x, y, shown), shown); }

void XTestPointer::button(MouseButton button, bool down) {
    if (down) {
        // An up with no recorded down is dropped, so a button held on the real mouse is not
        // released.
        buttonsDown_.insert(button);
    } else if (!buttonsDown_.erase(button)) {
        return;
    }
    x_.button(xButton(button), down);
}

void XTestPointer::scroll(double dx, double dy, ScrollPhase phase) {
    const auto clicks = wheel_.scroll(dx, dy, phase);
    const auto click = [&](std::uint8_t button, int count) {
        for (int i = 0; i < count; ++i) {
            x_.button(button, true);
            x_.button(button, false);
        }
    };
    // A vertical count of 3 clicks button 4 three times; 0 picks button 5 but clicks it zero
    // times.
    click(clicks.vertical > 0 ? 4 : 5, std::abs(clicks.vertical));
    click(clicks.horizontal > 0 ? 6 : 7, std::abs(clicks.horizontal));
}

void XTestPointer::releaseAll() {
    for (auto button : buttonsDown_) x_.button(xButton(button), false);
    buttonsDown_.clear();
}

bool XTestPointer::place(Rect rect, std::optional<Rect> previous, Rect shown) {
    const auto target = PointerGeometry::placementTarget(rect, previous, x_.pointer().value_or(middle(shown)));
    if (!target) return false;
    moveTo(*target, shown);
    return true;
}

}  // namespace vel
