#include "kit/client/TrackpadEngine.hpp"

#include <algorithm>
#include <cmath>

namespace vel {

namespace {

// Movement up to this is still a tap, and is never sent.
constexpr double tapTravel = 6;
constexpr double tapTime = 0.3;
constexpr double longPress = 0.45;
// A touch this soon and this near after a tap drags with the button down.
constexpr double tapDragTime = 0.3;
constexpr double tapDragDistance = 50;
constexpr double speedTimeConstant = 0.03;
constexpr double shortestReport = 1.0 / 240;
constexpr double baseGain = 1.6;
constexpr double accelerationSpeed = 650;
constexpr double accelerationCap = 2.5;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void TrackpadEngine::began(std::int64_t id, Point at, double time) {
    if (touches_.empty()) {
        multi_.restart(outlet());
        gestureStart_ = time;
        maxTouches_ = 0;
        travel_ = 0;
        tapDragCandidate_ = lastTap_ && time - lastTap_->time < tapDragTime &&
                            distance(at, lastTap_->point) < tapDragDistance;
    }
    store(id, at, time);
    if (touches_.size() >= 2) {
        // A drag in progress carries on under the new fingers.
        tapDragCandidate_ = false;
        multi_.regroup(positions(), outlet());
    }
}

void TrackpadEngine::moved(std::int64_t id, Point to, double time) {
    const auto found = touches_.find(id);
    if (found == touches_.end()) return;
    auto& touch = found->second;
    const double dx = to.x - touch.last.x;
    const double dy = to.y - touch.last.y;
    const double d = std::hypot(dx, dy);
    const double dt = std::max(time - touch.lastTime, shortestReport);
    const double a = 1 - std::exp(-dt / speedTimeConstant);
    touch.speed += (d / dt - touch.speed) * a;
    touch.last = to;
    touch.lastTime = time;

    if (touches_.size() >= 2) {
        multi_.track(positions(), settings.naturalScrolling, settings.gestures, time, outlet());
        return;
    }
    // After two fingers, the one left behind moves nothing.
    if (maxTouches_ != 1 && !dragging_) return;
    travel_ += d;
    if (travel_ <= tapTravel && !dragging_) return;
    if (tapDragCandidate_ && !dragging_) {
        dragging_ = true;
        tapDragCandidate_ = false;
        press(MouseButton::left, true);
        cue(TouchFeedback::dragStart);
    }
    double gain = baseGain * settings.speed;
    if (settings.acceleration) gain *= 1 + std::min(touch.speed / accelerationSpeed, accelerationCap);
    // The report that crosses the tap threshold is sent whole.
    send(InputEvent::MoveBy{static_cast<float>(dx * gain), static_cast<float>(dy * gain)});
}

void TrackpadEngine::ended(std::int64_t id, Point at, double time) {
    if (touches_.erase(id) == 0) return;
    if (touches_.size() >= 2) {
        multi_.regroup(positions(), outlet());
        return;
    }
    if (touches_.size() == 1) return;

    if (dragging_) {
        dragging_ = false;
        press(MouseButton::left, false);
        cue(TouchFeedback::dragEnd);
        lastTap_.reset();
        // Fingers that scrolled or pinched during the drag still end their
        // scroll or pinch.
        multi_.finish(time, outlet());
    } else {
        const double duration = time - gestureStart_;
        if (multi_.finish(time, outlet())) {
            lastTap_.reset();
        } else if (maxTouches_ == 1) {
            if (travel_ <= tapTravel && duration < tapTime && settings.tapToClick) {
                click(MouseButton::left);
                cue(TouchFeedback::click);
                lastTap_ = Tap{time, at};
            } else {
                lastTap_.reset();
            }
        } else {
            liftedTogether(duration);
            lastTap_.reset();
        }
    }
    sequenceOver();
}

void TrackpadEngine::cancelled(std::int64_t id, double time) {
    if (touches_.erase(id) == 0) return;
    if (touches_.size() >= 2) {
        multi_.regroup(positions(), outlet());
        return;
    }
    if (!touches_.empty()) return;
    // A cancelled sequence never clicks, and a button it pressed comes up.
    if (dragging_) {
        dragging_ = false;
        press(MouseButton::left, false);
    }
    multi_.finish(time, outlet());
    lastTap_.reset();
    sequenceOver();
}

void TrackpadEngine::sequenceOver() {
    tapDragCandidate_ = false;
    maxTouches_ = 0;
    travel_ = 0;
}

void TrackpadEngine::tick(double time) {
    if (touches_.size() == 1 && maxTouches_ == 1 && !dragging_ && travel_ <= tapTravel &&
        time - gestureStart_ >= longPress) {
        dragging_ = true;
        tapDragCandidate_ = false;
        press(MouseButton::left, true);
        cue(TouchFeedback::dragStart);
    }
    if (multi_.momentumRunning()) multi_.momentumStep(time, outlet());
}

}  // namespace vel
