/*
 * Turns finger reports on the picture into pointer moves, clicks and drags, and hands two or more
 * fingers to multi_. A sequence runs from the first finger down to the last one up; travel_,
 * dragging_ and heldConsumed_ decide whether a lone finger taps, drags or has already given its
 * right click. A click or the start of a drag is preceded by a move, so that it lands on the
 * touched point. tick has to be called while a finger rests, since the long press is found only
 * there.
 */
#include "kit/client/DirectTouchEngine.hpp"

#include <cmath>

namespace vel {

namespace {

constexpr double tapTravel = 6;
// Shorter than longPress, so a still finger lifted after 0.55 gives neither a left nor a right
// click.
constexpr double tapTime = 0.5;
constexpr double longPress = 0.6;

}  // namespace

std::optional<Point> DirectTouchEngine::mapped(Point p) const {
    if (!map) return std::nullopt;
    return map(p);
}

void DirectTouchEngine::moveTo(Point onScreen) {
    send(InputEvent::MoveTo{static_cast<float>(onScreen.x), static_cast<float>(onScreen.y)});
}

void DirectTouchEngine::began(std::int64_t id, Point at, double time) {
    if (touches_.empty()) {
        multi_.restart(outlet());
        gestureStart_ = time;
        heldConsumed_ = false;
        maxTouches_ = 0;
        travel_ = 0;
    }
    store(id, at, time);
    if (touches_.size() >= 2) {
        // A second finger on the picture is a gesture, never part of a drag.
        if (dragging_) {
            // Cleared here so that lifting the fingers later does not release the button a second
            // time.
            dragging_ = false;
            press(MouseButton::left, false);
        }
        multi_.regroup(positions(), outlet());
    }
}

void DirectTouchEngine::moved(std::int64_t id, Point to, double time) {
    const auto found = touches_.find(id);
    if (found == touches_.end()) return;
    auto& touch = found->second;
    const double dx = to.x - touch.last.x;
    const double dy = to.y - touch.last.y;
    touch.last = to;
    touch.lastTime = time;

    if (touches_.size() >= 2) {
        multi_.track(positions(), settings.naturalScrolling, settings.gestures, time, outlet());
        return;
    }
    if (maxTouches_ != 1 || heldConsumed_) return;
    // Sums the length of the path, not the distance from the start: 4 out and 4 back make 8, which
    // is past tapTravel and no longer a tap.
    travel_ += std::hypot(dx, dy);
    if (travel_ <= tapTravel) return;
    if (!dragging_) {
        // The drag begins where the finger first touched, so the stretch covered before the
        // threshold belongs to it; the move at the end of this method then catches up with the
        // finger.
        if (const auto start = mapped(touch.start)) {
            dragging_ = true;
            moveTo(*start);
            press(MouseButton::left, true);
            cue(TouchFeedback::dragStart);
        }
    }
    // A finger that came down outside the picture never drags, but moves the
    // pointer while it is over the picture.
    if (const auto q = mapped(to)) moveTo(*q);
}

void DirectTouchEngine::ended(std::int64_t id, Point at, double time) {
    const auto found = touches_.find(id);
    if (found == touches_.end()) return;
    // Copied because the erase below invalidates found.
    const Point start = found->second.start;
    touches_.erase(found);
    if (touches_.size() >= 2) {
        multi_.regroup(positions(), outlet());
        return;
    }
    if (touches_.size() == 1) return;

    if (dragging_) {
        dragging_ = false;
        if (const auto q = mapped(at)) moveTo(*q);
        // Sent even when the finger lifts outside the picture, or the button would stay down; it
        // is then released at the last position sent.
        press(MouseButton::left, false);
        cue(TouchFeedback::dragEnd);
    } else {
        const double duration = time - gestureStart_;
        if (!multi_.finish(time, outlet())) {
            if (maxTouches_ == 1) {
                // The click lands where the finger first touched.
                if (!heldConsumed_ && travel_ <= tapTravel && duration < tapTime) {
                    if (const auto s = mapped(start)) {
                        moveTo(*s);
                        click(MouseButton::left);
                        cue(TouchFeedback::click);
                    }
                }
            } else {
                liftedTogether(duration);
            }
        }
    }
    sequenceOver();
}

// Ends like a lift but never clicks: the result of finish is ignored, while a button held by a
// drag is still released.
void DirectTouchEngine::cancelled(std::int64_t id, double time) {
    if (touches_.erase(id) == 0) return;
    if (touches_.size() >= 2) {
        multi_.regroup(positions(), outlet());
        return;
    }
    if (!touches_.empty()) return;
    if (dragging_) {
        dragging_ = false;
        press(MouseButton::left, false);
    }
    multi_.finish(time, outlet());
    sequenceOver();
}

void DirectTouchEngine::sequenceOver() {
    maxTouches_ = 0;
    travel_ = 0;
}

void DirectTouchEngine::tick(double time) {
    if (touches_.size() == 1 && maxTouches_ == 1 && !dragging_ && !heldConsumed_ && travel_ <= tapTravel &&
        time - gestureStart_ >= longPress) {
        if (const auto s = mapped(touches_.begin()->second.start)) {
            // Makes the right click happen once, however often tick is called while the finger
            // stays down.
            heldConsumed_ = true;
            moveTo(*s);
            click(MouseButton::right);
            cue(TouchFeedback::rightClick);
        }
    }
    if (multi_.momentumRunning()) multi_.momentumStep(time, outlet());
}

}  // namespace vel
