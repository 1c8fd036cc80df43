/*
 * Turns the movement of several fingers into scrolls, pinches and swipes. regroup takes the
 * current positions as the baseline, track measures later ones against it and settles on a mode,
 * and finish closes that mode. A fast scroll leaves momentum, which momentumStep plays out until
 * it is slow or restart cuts it short. A change in the number of fingers needs a regroup before
 * the next track, because it makes the centroid jump.
 */
#include "kit/client/MultiFingerTracker.hpp"

#include <algorithm>
#include <cmath>

namespace vel {

namespace {

// Scroll units are the centroid's movement in points times this.
constexpr double scrollScale = 1.4;
constexpr double fastestReport = 1.0 / 240;
constexpr double swipeDistance = 45;
// Ratios of the spread to its baseline: from 60 points, a four-finger pinch fires above 81 or
// below 43.2.
constexpr double spreadApart = 1.35;
constexpr double pinchedTogether = 0.72;
// A flick: the lift came soon after the last report, and fast enough.
constexpr double flickWindow = 0.08;
constexpr double flickSpeed = 150;
// Speed falls by exp(-3.2 t), so a coast that starts at 150 units per second reaches
// slowestMomentum after about 0.56 s.
constexpr double momentumDecay = 3.2;
constexpr double longestMomentumStep = 0.05;
constexpr double slowestMomentum = 25;

double length(Point v) { return std::hypot(v.x, v.y); }
Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

InputEvent scrollEvent(double dx, double dy, ScrollPhase phase) {
    return InputEvent::Scroll{static_cast<float>(dx), static_cast<float>(dy), phase};
}

}  // namespace

Point MultiFingerTracker::centroid(const std::vector<Point>& points) {
    if (points.empty()) return {};
    Point sum;
    for (auto p : points) {
        sum.x += p.x;
        sum.y += p.y;
    }
    const auto n = static_cast<double>(points.size());
    return {sum.x / n, sum.y / n};
}

// The mean distance from the centre: two fingers 100 points apart have a spread of 50.
double MultiFingerTracker::spread(const std::vector<Point>& points, Point centre) {
    if (points.empty()) return 0;
    double sum = 0;
    for (auto p : points) sum += length(minus(p, centre));
    return sum / static_cast<double>(points.size());
}

void MultiFingerTracker::restart(GestureOutlet& out) {
    // A coasting scroll gets its end event before the new touch can send anything.
    if (scroll.momentum) {
        scroll.momentum.reset();
        out.send(scrollEvent(0, 0, ScrollPhase::momentumEnded));
    }
    mode = Mode::undecided;
    travel = 0;
    // Cleared here and not in regroup, so adding or lifting a finger does not allow a second swipe
    // in the same touch.
    fired = false;
}

void MultiFingerTracker::regroup(const std::vector<Point>& points, GestureOutlet& out) {
    const auto c = centroid(points);
    const auto s = spread(points, c);
    // Fingers at x = 0 and 100 have their centroid at 50; a third at 200 moves it to 100. Against
    // the old baseline that jump of 50 would pass for a swipe.
    startCentroid = lastCentroid = c;
    startSpread = lastSpread = s;
    // The mode is kept when fingers lift, so a touch that drops from three to two stays in multi
    // and does not start scrolling.
    if (points.size() < 3) return;
    // A third finger ends what two were doing; such a scroll never coasts.
    switch (mode) {
        case Mode::scroll:
            if (scroll.active) {
                scroll.active = false;
                out.send(scrollEvent(0, 0, ScrollPhase::ended));
                // Zero stands for no earlier report, so the next scroll does not measure its speed
                // across the gap.
                scroll.lastTime = 0;
            }
            travel = 0;
            break;
        case Mode::pinch:
            out.fire(TrackpadGesture::PinchEnded{});
            travel = 0;
            break;
        case Mode::undecided: travel = 0; break;
        case Mode::multi: break;
    }
    mode = Mode::multi;
}

void MultiFingerTracker::track(const std::vector<Point>& points, bool naturalScrolling, bool gestures, double time,
                               GestureOutlet& out) {
    const auto c = centroid(points);
    const auto s = spread(points, c);
    const auto delta = minus(c, lastCentroid);
    // Updated on every report, so delta is the latest step alone, while startCentroid gives the
    // distance from the baseline.
    lastCentroid = c;

    if (points.size() >= 3 || mode == Mode::multi) {
        mode = Mode::multi;
        const auto g = minus(c, startCentroid);
        const auto l = length(g);
        travel = std::max(travel, l);
        if (!gestures || fired) return;
        const double ratio = startSpread > 0 ? s / startSpread : 1;
        // Tested before the swipe, so four fingers that both spread and travel far enough count as
        // a pinch.
        if (points.size() >= 4 && startSpread > 0 && (ratio > spreadApart || ratio < pinchedTogether)) {
            fired = true;
            out.fire(TrackpadGesture::FourFingerPinch{ratio > 1});
        } else if (l > swipeDistance) {
            fired = true;
            // A tie counts as vertical.
            SwipeDirection direction;
            if (std::abs(g.x) > std::abs(g.y)) direction = g.x < 0 ? SwipeDirection::left : SwipeDirection::right;
            else direction = g.y >= 0 ? SwipeDirection::down : SwipeDirection::up;
            out.fire(TrackpadGesture::Swipe{static_cast<std::int64_t>(points.size()), direction});
        } else {
            return;
        }
        out.cue(TouchFeedback::gesture);
        return;
    }

    switch (mode) {
        case Mode::undecided: {
            const auto r = length(minus(c, startCentroid));
            travel = std::max(travel, r);
            const auto u = std::abs(s - startSpread);
            // A change of spread that outgrows the centroid's movement is a pinch.
            if (gestures && u > 12 && u > 0.75 * r) {
                mode = Mode::pinch;
                // lastSpread is still the baseline here, so the first factor holds the whole
                // change so far (65 / 50 = 1.3) and later ones multiply onto it.
                if (lastSpread > 0) out.fire(TrackpadGesture::Pinch{s / lastSpread});
                lastSpread = s;
                return;
            }
            // At r = 10, a spread change of 4 starts a scroll but one of 6 waits, as it may yet
            // become a pinch. Beyond 24 points it scrolls regardless.
            if (r > 6 && (r > 24 || u < 0.5 * r)) {
                mode = Mode::scroll;
                // Only the latest step is sent; the distance spent on deciding is dropped, so the
                // content does not jump.
                scrollStep(delta, naturalScrolling, time, out);
            }
            return;
        }
        case Mode::scroll:
            travel = std::max(travel, length(minus(c, startCentroid)));
            scrollStep(delta, naturalScrolling, time, out);
            return;
        case Mode::pinch:
            if (lastSpread > 0 && s > 0) out.fire(TrackpadGesture::Pinch{s / lastSpread});
            lastSpread = s;
            return;
        case Mode::multi: return;
    }
}

void MultiFingerTracker::scrollStep(Point delta, bool naturalScrolling, double time, GestureOutlet& out) {
    // Ten points downward give +14 units with natural scrolling and -14 without.
    const double sign = naturalScrolling ? 1 : -1;
    const Point v{sign * scrollScale * delta.x, sign * scrollScale * delta.y};
    if (!scroll.active) {
        scroll.active = true;
        out.send(scrollEvent(0, 0, ScrollPhase::began));
        scroll.velocity = {};
    }
    const double dt = time - scroll.lastTime;
    // Reports closer than a display refresh count as one refresh apart; a gap
    // of 0.1 s or more says nothing about the speed.
    if (dt <= fastestReport) {
        if (scroll.lastTime > 0) {
            scroll.velocity = {0.4 * v.x / fastestReport + 0.6 * scroll.velocity.x,
                               0.4 * v.y / fastestReport + 0.6 * scroll.velocity.y};
        }
    } else if (scroll.lastTime > 0 && dt < 0.1) {
        // Smoothed so that one uneven report does not set the flick speed. Steps of 7 units every
        // 0.01 s (700 per second) give 280, then 448, and close in on 700.
        scroll.velocity = {0.4 * v.x / dt + 0.6 * scroll.velocity.x, 0.4 * v.y / dt + 0.6 * scroll.velocity.y};
    }
    scroll.lastTime = time;
    out.send(scrollEvent(v.x, v.y, ScrollPhase::changed));
}

// Returns whether the touch became a gesture: true for a scroll or pinch, and for multi only if
// something fired. The mode itself stays until restart.
bool MultiFingerTracker::finish(double time, GestureOutlet& out) {
    switch (mode) {
        case Mode::scroll:
            if (scroll.active) {
                scroll.active = false;
                out.send(scrollEvent(0, 0, ScrollPhase::ended));
                // With the last report at 2.00 s, a lift at 2.05 s can coast; one at 2.10 s means
                // the fingers had come to rest.
                if (time - scroll.lastTime < flickWindow && length(scroll.velocity) > flickSpeed) {
                    scroll.momentum = scroll.velocity;
                    scroll.lastTick = time;
                }
            }
            scroll.lastTime = 0;
            return true;
        case Mode::pinch: out.fire(TrackpadGesture::PinchEnded{}); return true;
        case Mode::multi: return fired;
        case Mode::undecided: return false;
    }
    return false;
}

void MultiFingerTracker::momentumStep(double time, GestureOutlet& out) {
    if (!scroll.momentum) return;
    // A late tick moves by 0.05 s at most, and a time that runs backwards moves nothing.
    const double dt = std::clamp(time - scroll.lastTick, 0.0, longestMomentumStep);
    scroll.lastTick = time;
    const double keep = std::exp(-momentumDecay * dt);
    const Point m{scroll.momentum->x * keep, scroll.momentum->y * keep};
    // A speed of 200 after a 0.05 s step is 200 × 0.852, about 170, which moves 8.5 units. Below
    // 25 the coast ends, since the decay alone never reaches zero.
    if (length(m) >= slowestMomentum) {
        scroll.momentum = m;
        out.send(scrollEvent(m.x * dt, m.y * dt, ScrollPhase::momentum));
    } else {
        scroll.momentum.reset();
        out.send(scrollEvent(0, 0, ScrollPhase::momentumEnded));
    }
}

}  // namespace vel
