/*
 * Gives a display a mode the host adds in the phone's proportions, and takes it away again. show()
 * leads to showFirst(), to resize() or, for a size near enough, to no change; remove() and
 * forgetIfGone() end the shape. displayID_ says whether one is on, and output_, previous_ and
 * created_ describe it. previous_ stays the mode from before the first shape through every resize,
 * so remove() returns to that one.
 */
#include "host/engine/displays/PhoneScreen.hpp"

#include <algorithm>
#include <cmath>

namespace vel {

namespace {

// Relative to the reference; one of zero or less matches nothing, which also avoids dividing by
// it.
bool within(double value, double reference) {
    return reference > 0 && std::abs(value - reference) / reference < PhoneScreen::reuseTolerance;
}

// A server names each mode once, so the identifier with the name tells the
// mode the host made from one a later server gave the same number.
bool sameMode(const OutputMode& a, const OutputMode& b) { return a.id == b.id && a.name == b.name; }

}  // namespace

Size PhoneScreen::screenSize(bool largerText, double width, double height) {
    if (!(width > 0) || !(height > 0)) return {1440, 900};
    const double ratio = width / height;
    const double budget = largerText ? largerTextArea : area;
    // With this width, w * h equals the budget and w / h the phone's ratio.
    const double w = std::sqrt(ratio * budget);
    const double h = w / ratio;
    // Shrinks both sides by one factor when either exceeds longestSide; the 1.0 keeps smaller
    // sizes from being enlarged.
    const double scale = std::max({w / longestSide, h / longestSide, 1.0});
    // Rounding the half makes each side even: 1179.4 becomes 589.7, then 590, then 1180.
    return {2 * std::round(w / scale / 2), 2 * std::round(h / scale / 2)};
}

bool PhoneScreen::available(std::uint32_t display) {
    const auto output = modes_.output(display);
    return output && output->takesHostModes && output->current;
}

bool PhoneScreen::show(std::uint32_t display, Size points) {
    if (displayID_ && *displayID_ != display) remove();
    if (!displayID_) return showFirst(display, points);
    // points_ is not updated here, so a run of small changes is measured against the size on
    // screen and cannot drift unnoticed.
    if (points_ && within(points.width, points_->width) && within(points.height, points_->height)) return true;
    return resize(points);
}

std::optional<OutputMode> PhoneScreen::makeMode(std::uint32_t display, Size points) {
    return modes_.addMode(display, std::int64_t(points.width), std::int64_t(points.height));
}

bool PhoneScreen::showFirst(std::uint32_t display, Size points) {
    const auto output = modes_.output(display);
    if (!output || !output->takesHostModes || !output->current) return false;
    const auto made = makeMode(display, points);
    if (!made) return false;
    // Recorded after the mode is made, as the entry needs its identifier, but before the display
    // switches to it.
    if (!ledger_.record({modes_.serverName(), output->name, output->current, made, {*made}})) {
        modes_.deleteMode(display, made->id);
        return false;
    }
    if (!modes_.setMode(display, made->id)) {
        modes_.deleteMode(display, made->id);
        ledger_.forget(output->name);
        return false;
    }
    // Set only after the switch succeeded, so each failure above leaves the object unshaped.
    displayID_ = display;
    points_ = points;
    output_ = output->name;
    previous_ = *output->current;
    created_ = *made;
    return true;
}

bool PhoneScreen::resize(Size points) {
    const auto display = *displayID_;
    const auto made = makeMode(display, points);
    if (!made) return false;
    // Both modes are the host's until the old one is gone.
    if (!ledger_.record({modes_.serverName(), output_, previous_, made, {created_, *made}})) {
        modes_.deleteMode(display, made->id);
        return false;
    }
    if (!modes_.setMode(display, made->id)) {
        modes_.deleteMode(display, made->id);
        // The new mode is gone and the old shape still on screen, so the entry goes back to naming
        // that one.
        ledger_.record({modes_.serverName(), output_, previous_, created_, {created_}});
        return false;
    }
    modes_.deleteMode(display, created_.id);
    created_ = *made;
    points_ = points;
    ledger_.record({modes_.serverName(), output_, previous_, created_, {created_}});
    return true;
}

void PhoneScreen::remove() {
    if (!displayID_) return;
    const auto display = *displayID_;
    displayID_.reset();
    points_.reset();
    const auto output = modes_.output(display);
    // A mode someone else chose meanwhile stays.
    bool stillOurs = output && output->current && output->current->id == created_.id;
    // A successful switch clears the flag, so the return below is only for a switch that was
    // refused.
    if (stillOurs && modes_.setMode(display, previous_.id)) stillOurs = false;
    if (stillOurs) return;  // the record stays, so the next start tries again
    modes_.deleteMode(display, created_.id);
    ledger_.forget(output_);
}

bool PhoneScreen::forgetIfGone() {
    if (!displayID_) return false;
    const auto output = modes_.outputNamed(output_);
    // Neither the output nor a server name: no server answers, which says nothing about the shape,
    // so the state is kept.
    if (!output && modes_.serverName().empty()) return false;
    if (output && output->current && sameMode(*output->current, created_)) return false;
    displayID_.reset();
    points_.reset();
    const auto ours = [this](const OutputMode& mode) { return sameMode(mode, created_); };
    // Deletion goes by number alone, so the name is checked first: a new server may have given
    // that number to another mode.
    if (output && std::any_of(output->modes.begin(), output->modes.end(), ours)) {
        modes_.deleteMode(output->display, created_.id);
    }
    ledger_.forget(output_);
    return true;
}

}  // namespace vel
