#pragma once

#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/InputEnums.hpp"
#include "platform/input/WheelAccumulator.hpp"
#include "platform/input/XTestConnection.hpp"

#include <optional>
#include <set>
#include <vector>

namespace vel {

// The pointer half of the X injector: moves, buttons and wheel clicks
// through the XTEST pointer. X makes a move with a button held into a drag,
// and applications count clicks by their timing, so no click state is kept
// here. Left, right and middle are X buttons 1, 3 and 2.
//
// The displays are the RandR monitors (the root when there are none),
// read once and again after word of a change (displaysChanged).
//
// Lifetime: owned by the injector; every call on its queue; needs the
// connection to outlive it. `clock` gives the queue's time.
class XTestPointer {
public:
    XTestPointer(XTestConnection& connection, const Queue& clock);

    // `shown` is the display the phone shows (absolute moves are fractions
    // of it; with no display at all, moves stay on it).
    void moveBy(double dx, double dy, Rect shown);
    void moveTo(double x, double y, Rect shown);
    void button(MouseButton button, bool down);
    void scroll(double dx, double dy, ScrollPhase phase);
    // Lets go of every button this pointer holds; sends nothing when none.
    void releaseAll();
    // Moves the pointer onto `rect` when it is elsewhere; whether it moved.
    bool place(Rect rect, std::optional<Rect> previous, Rect shown);

    void displaysChanged() { displays_.reset(); }

private:
    Point location(Rect shown);
    const std::vector<Rect>& displays();
    void moveTo(Point target, Rect shown);

    XTestConnection& x_;
    const Queue& clock_;
    std::set<MouseButton> buttonsDown_;
    WheelAccumulator wheel_;
    struct Placed {
        Point location;
        TimePoint time;
    };
    std::optional<Placed> placed_;
    std::optional<std::vector<Rect>> displays_;
};

}  // namespace vel
