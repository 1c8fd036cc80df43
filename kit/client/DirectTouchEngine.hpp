#pragma once

#include "kit/client/TouchEngineCore.hpp"

#include <optional>

namespace vel {

// Touches on the streamed picture of the Mac's screen: the finger points
// directly. A tap clicks where the finger first touched, a moving finger
// drags with the button down, a long press right-clicks; two or more fingers
// go to the multi-finger tracker as on the trackpad. `map` turns a view
// point into fractions of the streamed display ((0, 0) top left, (1, 1)
// bottom right), or none outside the picture; every position sent passes
// through it.
//
// Single owner: the phone's picture view, on the app's main thread. Nothing
// fails: reports for a finger that is not down are ignored, and a point that
// `map` rejects sends nothing (and, where that point decides it, no click or
// drag). Dropping the engine drops its callbacks.
class DirectTouchEngine final : public TouchEngineCore {
public:
    using Map = std::function<std::optional<Point>(Point)>;

    DirectTouchEngine(Map map, Emit emit) : TouchEngineCore(std::move(emit)), map(std::move(map)) {}

    // Replaceable, like the other properties.
    Map map;

    void began(std::int64_t id, Point at, double time);
    void moved(std::int64_t id, Point to, double time);
    void ended(std::int64_t id, Point at, double time);
    void cancelled(std::int64_t id, double time);
    // Advances what depends on time alone: the long press and momentum.
    void tick(double time);

private:
    std::optional<Point> mapped(Point p) const;
    void moveTo(Point onScreen);
    void sequenceOver();

    // The long press gave its right click: no click or drag for the rest of
    // this sequence.
    bool heldConsumed_ = false;
};

}  // namespace vel
