/*
 * Passes events, gestures and cues on to the callbacks and keeps the fingers that are down.
 * store() records the peak finger count, which liftedTogether() later weighs with the tracker's
 * travel and the duration to recognise a tap.
 */
#include "kit/client/TouchEngineCore.hpp"

#include "kit/client/GestureShortcuts.hpp"

#include <algorithm>

namespace vel {

namespace {

constexpr double twoFingerTapTravel = 12;
constexpr double multiFingerTapTravel = 20;
constexpr double multiFingerTapTime = 0.4;

}  // namespace

std::vector<Point> TouchEngineCore::positions() const {
    std::vector<Point> points;
    points.reserve(touches_.size());
    for (const auto& [id, touch] : touches_) points.push_back(touch.last);
    return points;
}

void TouchEngineCore::send(const InputEvent& event) {
    if (emit) emit(event);
}

void TouchEngineCore::fire(const TrackpadGesture& gesture) {
    if (onGesture) {
        onGesture(gesture);
        return;
    }
    // With no gesture handler set, the gesture goes out as key chords through emit.
    for (const auto& event : GestureShortcuts::events(gesture)) send(event);
}

void TouchEngineCore::cue(TouchFeedback feedback) {
    if (onFeedback) onFeedback(feedback);
}

void TouchEngineCore::press(MouseButton button, bool down) { send(InputEvent::Button{button, down}); }

void TouchEngineCore::click(MouseButton button) {
    press(button, true);
    press(button, false);
}

void TouchEngineCore::store(std::int64_t id, Point at, double time) {
    touches_[id] = TrackedTouch{at, at, time, 0};
    // Keeps the peak, so three fingers lifted one after another still count as three. An id that
    // is already down is replaced, not counted twice.
    maxTouches_ = std::max(maxTouches_, fingersDown());
}

// Two fingers may travel exactly 12 and still click, whatever settings.gestures says; for three or
// more, exactly 20 is too far.
void TouchEngineCore::liftedTogether(double duration) {
    if (maxTouches_ == 2) {
        if (multi_.travel <= twoFingerTapTravel && duration < multiFingerTapTime) {
            click(MouseButton::right);
            cue(TouchFeedback::rightClick);
        }
    } else if (maxTouches_ >= 3) {
        if (settings.gestures && multi_.travel < multiFingerTapTravel && duration < multiFingerTapTime) {
            fire(TrackpadGesture::Tap{maxTouches_});
            cue(TouchFeedback::gesture);
        }
    }
}

}  // namespace vel
