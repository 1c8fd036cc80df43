/*
 * Turns the touch lines of a script into steps and plays them through two touch engines, whose
 * input events and gestures end in one send callback. Parsing checks and converts a line's values
 * at once but changes nothing here; the closure it returns does that when the step is played.
 * Settings and engine switches thus take effect in playing order, and a touch goes to the engine
 * that target_ names at that moment. The closures and the engines' callbacks hold this object's
 * address, so it must stay in place and outlive them.
 */
#include "TouchLines.hpp"

#include "kit/client/GestureShortcuts.hpp"

namespace vel::tool {

TouchLines::TouchLines(Send send, Feedback feedback)
    : send_(std::move(send)),
      feedback_(std::move(feedback)),
      trackpad_([this](const InputEvent& event) { send_(event); }),
      direct_(nullptr, [this](const InputEvent& event) { send_(event); }) {
    // The feedback callback is optional, so it is tested on each call; send_ is called untested
    // and must hold a function.
    auto cue = [this](TouchFeedback f) {
        if (feedback_) feedback_(f);
    };
    trackpad_.onFeedback = cue;
    direct_.onFeedback = cue;
    trackpad_.onGesture = [this](const TrackpadGesture& gesture) {
        // Pinch factors pass through zoom_, whose events are sent in the order it gives them. The
        // end of a pinch sends nothing and only resets zoom_ for the next one.
        if (const auto* pinch = gesture.as<TrackpadGesture::Pinch>()) {
            for (const auto& event : zoom_.feed(pinch->factor)) send_(event);
        } else if (gesture.as<TrackpadGesture::PinchEnded>()) {
            zoom_.reset();
        } else {
            for (const auto& event : GestureShortcuts::events(gesture)) send_(event);
        }
    };
    direct_.onGesture = [this](const TrackpadGesture& gesture) {
        // The phone magnifies its own picture; the Mac hears nothing of it.
        if (gesture.as<TrackpadGesture::Pinch>() || gesture.as<TrackpadGesture::PinchEnded>()) return;
        for (const auto& event : GestureShortcuts::events(gesture)) send_(event);
    };
}

std::vector<std::string> TouchLines::keywords() const {
    return {"settings", "trackpad", "direct", "down", "move", "up", "cancel"};
}

ScriptStep TouchLines::parse(const ScriptLine& line) {
    const auto& k = line.keyword;
    if (k == "settings") {
        if (line.rest.empty()) throw ScriptLineError("expected settings JSON");
        PointerSettings settings;
        try {
            settings = PointerSettings::decode(bytesOf(line.rest));
        } catch (const JSONError& error) {
            throw ScriptLineError("not trackpad settings: " + error.description());
        }
        // Both engines get the same settings, so a later switch of target keeps them.
        return {std::nullopt, [this, settings] {
                    trackpad_.settings = settings;
                    direct_.settings = settings;
                }};
    }
    if (k == "trackpad") {
        line.expectWords(0, "trackpad");
        return {std::nullopt, [this] { target_ = Target::trackpad; }};
    }
    if (k == "direct") {
        line.expectWords(2, "direct W H");
        const double width = line.positive(0, "the width");
        const double height = line.positive(1, "the height");
        return {std::nullopt, [this, width, height] {
                    // Turns a point in the view into fractions of its size. The far edges count as
                    // outside: after direct 400 200, a touch at 100,50 gives 0.25,0.25, while x =
                    // 400 gives none.
                    direct_.map = [width, height](Point p) -> std::optional<Point> {
                        if (p.x < 0 || p.x >= width || p.y < 0 || p.y >= height) return std::nullopt;
                        return Point{p.x / width, p.y / height};
                    };
                    target_ = Target::direct;
                }};
    }
    if (k == "cancel") {
        line.expectWords(2, "cancel ID T");
        const auto id = line.integer(0, "the touch");
        const double time = line.time(1);
        // The script's time is both when the step is due and what the engine is told, so a step
        // played late still carries its written time.
        return {time, [this, id, time] { cancelled(id, time); }};
    }
    // What is left is down, move or up, which share one form. The last return takes any keyword
    // not matched before it as up, so a new entry in keywords() needs its own branch above.
    line.expectWords(4, k + " ID X Y T");
    const auto id = line.integer(0, "the touch");
    const Point p{line.real(1, "x"), line.real(2, "y")};
    const double time = line.time(3);
    if (k == "down") return {time, [this, id, p, time] { began(id, p, time); }};
    if (k == "move") return {time, [this, id, p, time] { moved(id, p, time); }};
    return {time, [this, id, p, time] { ended(id, p, time); }};
}

void TouchLines::began(std::int64_t id, Point at, double time) {
    if (target_ == Target::trackpad) trackpad_.began(id, at, time);
    else direct_.began(id, at, time);
}

void TouchLines::moved(std::int64_t id, Point to, double time) {
    if (target_ == Target::trackpad) trackpad_.moved(id, to, time);
    else direct_.moved(id, to, time);
}

void TouchLines::ended(std::int64_t id, Point at, double time) {
    if (target_ == Target::trackpad) trackpad_.ended(id, at, time);
    else direct_.ended(id, at, time);
}

void TouchLines::cancelled(std::int64_t id, double time) {
    if (target_ == Target::trackpad) trackpad_.cancelled(id, time);
    else direct_.cancelled(id, time);
}

// The engine that takes no touches now is asked too, as a switch of target may leave it still
// needing ticks.
bool TouchLines::needsTicks() const { return trackpad_.needsTicks() || direct_.needsTicks(); }

void TouchLines::tick(double time) {
    // Every engine that asks for ticks gets them, whichever takes the touches.
    if (trackpad_.needsTicks()) trackpad_.tick(time);
    if (direct_.needsTicks()) direct_.tick(time);
}

std::string_view name(TouchFeedback feedback) {
    switch (feedback) {
        case TouchFeedback::click: return "click";
        case TouchFeedback::rightClick: return "rightClick";
        case TouchFeedback::dragStart: return "dragStart";
        case TouchFeedback::dragEnd: return "dragEnd";
        case TouchFeedback::gesture: return "gesture";
    }
    return "?";
}

}  // namespace vel::tool
