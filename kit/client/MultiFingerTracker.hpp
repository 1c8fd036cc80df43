#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/client/ScrollTracker.hpp"
#include "kit/client/TouchFeedback.hpp"
#include "kit/client/TrackpadGesture.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

#include <vector>

namespace vel {

// What the tracker reaches of the engine that owns it. The engine hands
// itself in for the one call in progress; the tracker keeps no reference, so
// no closure ties the two together.
class GestureOutlet {
public:
    virtual void send(const InputEvent& event) = 0;          // the engine's emit
    virtual void fire(const TrackpadGesture& gesture) = 0;   // the engine's gesture firing
    virtual void cue(TouchFeedback feedback) = 0;            // the engine's feedback

protected:
    ~GestureOutlet() = default;
};

// Two or more fingers on a touch engine: decides once per touch sequence
// whether they scroll, pinch or act together, turns scrolling into scroll
// events with phases and momentum, and pinches, swipes and four-finger
// pinches into gestures. A value the engine owns and drives from its caller's
// thread; points are the latest positions of all fingers down, in any order.
struct MultiFingerTracker {
    enum class Mode { undecided, scroll, pinch, multi };

    Mode mode = Mode::undecided;
    Point startCentroid;  // when the current group of fingers formed
    Point lastCentroid;   // at the latest report
    double startSpread = 0;
    double lastSpread = 0;
    double travel = 0;    // farthest the centroid got from startCentroid in this sequence
    bool fired = false;   // a swipe or four-finger pinch fired in this sequence
    ScrollTracker scroll;

    // At a sequence's first touch-down: stops momentum, forgets the gesture.
    void restart(GestureOutlet& out);
    // After a finger came or went and two or more are down: a new baseline;
    // three or more fingers end a scroll or pinch and act together from now on.
    void regroup(const std::vector<Point>& points, GestureOutlet& out);
    // On every move while two or more fingers are down.
    void track(const std::vector<Point>& points, bool naturalScrolling, bool gestures, double time,
               GestureOutlet& out);
    // When the sequence ends: ends a scroll (maybe into momentum) or a pinch.
    // True when the sequence was handled and is no tap.
    bool finish(double time, GestureOutlet& out);
    // From the engine's tick while momentum runs.
    void momentumStep(double time, GestureOutlet& out);
    bool momentumRunning() const { return scroll.momentum.has_value(); }

    // The mean of the points; (0, 0) for none.
    static Point centroid(const std::vector<Point>& points);
    // The mean distance of the points from `centre`.
    static double spread(const std::vector<Point>& points, Point centre);

private:
    void scrollStep(Point delta, bool naturalScrolling, double time, GestureOutlet& out);
};

}  // namespace vel
