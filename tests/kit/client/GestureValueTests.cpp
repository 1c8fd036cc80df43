// The value types behind the touch engines: the stored trackpad settings,
// the zoom stepper, swipe directions, the gesture chords and guide, and the
// tracker's momentum arithmetic.

#include "kit/client/GestureShortcuts.hpp"
#include "kit/client/MultiFingerTracker.hpp"
#include "kit/client/PinchZoomStepper.hpp"
#include "kit/client/PointerSettings.hpp"
#include "kit/client/SwipeDirection.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vel {
namespace {

using Keys = std::vector<std::pair<std::uint16_t, bool>>;

// Reduces events to pairs of key code and down flag, dropping whatever else they carry. An event
// that is no key records a failure and is left out, so the comparison that follows still runs.
Keys keys(const std::vector<InputEvent>& events) {
    Keys out;
    for (const auto& e : events) {
        const auto* key = e.as<InputEvent::Key>();
        if (!key) ADD_FAILURE() << "not a key event";
        else out.emplace_back(key->code, key->down);
    }
    return out;
}

// Builds the expected keys with the same chord function the code under test can use. Comparisons
// made with it therefore show which keys are pressed; the order of presses is checked where a
// table spells it out.
Keys chord(std::vector<std::uint16_t> modifiers, std::uint16_t key) {
    return keys(GestureShortcuts::chord(modifiers, key));
}

Keys repeated(const Keys& keys, int times) {
    Keys out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), keys.begin(), keys.end());
    return out;
}

TEST(PointerSettings, storedFormKeepsTheFieldOrderAndReadsBack) {
    const PointerSettings settings{2.5, false, true, false, true};
    // The keys appear in the order of the struct's fields and not alphabetically, so the exact
    // text is compared here.
    EXPECT_EQ(textOf(settings.encoded()),
              R"({"speed":2.5,"naturalScrolling":false,"tapToClick":true,"acceleration":false,"gestures":true})");
    EXPECT_EQ(PointerSettings::decode(settings.encoded()), settings);
    EXPECT_EQ(PointerSettings::decode(PointerSettings{}.encoded()), PointerSettings{});
    // A whole number is a speed too.
    const auto whole = PointerSettings::decode(
        bytesOf(R"({"gestures":false,"acceleration":true,"tapToClick":false,"naturalScrolling":true,"speed":2})"));
    // The keys were given in reverse order, so reading goes by name, and the 2 without a point
    // still fills a double.
    EXPECT_EQ(whole, (PointerSettings{2.0, true, false, true, false}));
    // A speed that JSON cannot express empties the whole result.
    EXPECT_TRUE(PointerSettings{std::numeric_limits<double>::quiet_NaN()}.encoded().empty());
}

TEST(PointerSettings, decodingFillsInNothing) {
    struct Case {
        const char* json;
        JSONError::Code code;
    };
    // No field is optional here: a missing one is an error even though the struct has defaults. A
    // null counts as a value of the wrong type, not as a missing key.
    const Case cases[] = {
        {R"({"speed":1,"naturalScrolling":true,"tapToClick":true,"acceleration":true})", JSONError::Code::missingKey},
        {R"({"naturalScrolling":true,"tapToClick":true,"acceleration":true,"gestures":true})",
         JSONError::Code::missingKey},
        {R"({"speed":1,"naturalScrolling":1,"tapToClick":true,"acceleration":true,"gestures":true})",
         JSONError::Code::wrongType},
        {R"({"speed":"1","naturalScrolling":true,"tapToClick":true,"acceleration":true,"gestures":true})",
         JSONError::Code::wrongType},
        {R"({"speed":1,"naturalScrolling":true,"tapToClick":null,"acceleration":true,"gestures":true})",
         JSONError::Code::wrongType},
        {R"([1,true,true,true,true])", JSONError::Code::wrongType},
        {R"({"speed":1,)", JSONError::Code::invalidText},
    };
    for (const auto& c : cases) {
        try {
            PointerSettings::decode(bytesOf(c.json));
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const JSONError& error) {
            // Only JSONError is caught. Anything else thrown leaves the test body, and gtest
            // reports it as a failure.
            EXPECT_EQ(error.code, c.code) << c.json << ": " << error.description();
        }
    }
}

TEST(PinchZoomStepper, stepsByTwentyPercentAndKeepsTheRemainder) {
    using namespace MacKeyCode;
    PinchZoomStepper stepper;
    EXPECT_TRUE(stepper.feed(1.1).empty());
    // The factors multiply up: 1.1 × 1.1 = 1.21 passes the step of 1.2, so one zoom-in goes out
    // and 1.21 / 1.2, about 1.008, is carried over to the next feed.
    EXPECT_EQ(keys(stepper.feed(1.1)), chord({command}, equal));
    EXPECT_NEAR(stepper.accumulated(), 1.21 / 1.2, 1e-12);

    PinchZoomStepper out;
    // A zoom-out multiplies by 1.2 until the value is back above 1 / 1.2, about 0.833: 0.5 becomes
    // 0.6, then 0.72, then 0.864, which makes three steps.
    EXPECT_EQ(keys(out.feed(0.5)), repeated(chord({command}, minus), 3));
    EXPECT_NEAR(out.accumulated(), 0.864, 1e-12);

    // Twice the spread in small steps is three zoom-ins; reset drops the rest.
    PinchZoomStepper twice;
    Keys all;
    for (int i = 0; i < 10; ++i) {
        // Ten factors of 2^0.1 multiply to 2. Three steps take 1.2^3 = 1.728 of that and a fourth
        // would need 2.0736, so about 1.157 is left over until reset.
        const auto events = keys(twice.feed(std::pow(2.0, 0.1)));
        all.insert(all.end(), events.begin(), events.end());
    }
    EXPECT_EQ(all, repeated(chord({command}, equal), 3));
    twice.reset();
    EXPECT_EQ(twice.accumulated(), 1.0);
}

TEST(PinchZoomStepper, ignoresFactorsThatAreNoSizes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A zero or an infinity would stay what it is however often it is scaled by 1.2, and NaN fails
    // each comparison. Such a factor is dropped whole: no keys go out, and the 1.1 gathered before
    // must survive exactly.
    for (double factor : {0.0, -1.5, nan, inf, -inf}) {
        PinchZoomStepper stepper;
        stepper.feed(1.1);
        EXPECT_TRUE(stepper.feed(factor).empty()) << factor;
        EXPECT_EQ(stepper.accumulated(), 1.1) << factor;
    }
    // Finite factors whose product leaves the numbers would never settle.
    PinchZoomStepper huge;
    huge.feed(1.1);
    // Each factor is a valid number by itself, but 1.1 times the largest double overflows to
    // infinity, so the product has to be checked as well as the factor.
    EXPECT_TRUE(huge.feed(std::numeric_limits<double>::max()).empty());
    EXPECT_EQ(huge.accumulated(), 1.1);
    PinchZoomStepper tiny;
    tiny.feed(0.9);
    // The product rounds to the smallest positive double, and 1.2 times that rounds back to the
    // same value, so stepping up from there would make no headway.
    EXPECT_TRUE(tiny.feed(std::numeric_limits<double>::denorm_min()).empty());
    EXPECT_EQ(tiny.accumulated(), 0.9);
}

TEST(SwipeDirection, rawValuesAreTheCaseNamesExactly) {
    EXPECT_EQ(rawValue(SwipeDirection::up), "up");
    EXPECT_EQ(rawValue(SwipeDirection::down), "down");
    EXPECT_EQ(rawValue(SwipeDirection::left), "left");
    EXPECT_EQ(rawValue(SwipeDirection::right), "right");
    // Runs over all the cases, so a direction added later is covered by the round trip without a
    // change here.
    for (auto direction : allCases<SwipeDirection>()) EXPECT_EQ(swipeDirection(rawValue(direction)), direction);
    for (const char* other : {"Up", "UP", " up", "up ", "", "north"}) EXPECT_FALSE(swipeDirection(other)) << other;
}

TEST(GestureShortcuts, eachGestureHasItsChord) {
    using namespace MacKeyCode;
    using G = TrackpadGesture;
    // Left and right are crossed on purpose of the table: a swipe to the left sends the right
    // arrow and the other way round. Swipes of three, four and five fingers share their chords.
    // The three-finger tap is written out in full, so it fixes the order: modifiers down, key down
    // and up, modifiers up in reverse.
    const std::pair<TrackpadGesture, Keys> table[] = {
        {G::Swipe{3, SwipeDirection::up}, chord({control}, upArrow)},
        {G::Swipe{4, SwipeDirection::up}, chord({control}, upArrow)},
        {G::Swipe{3, SwipeDirection::down}, chord({control}, downArrow)},
        {G::Swipe{3, SwipeDirection::left}, chord({control}, rightArrow)},
        {G::Swipe{5, SwipeDirection::right}, chord({control}, leftArrow)},
        {G::Tap{3}, {{59, true}, {55, true}, {2, true}, {2, false}, {55, false}, {59, false}}},
        {G::Tap{4}, {}},
        {G::Tap{2}, {}},
        {G::Pinch{1.5}, {}},
        {G::FourFingerPinch{true}, {{103, true}, {103, false}}},
        {G::FourFingerPinch{false}, chord({command}, space)},
        {G::PinchEnded{}, {}},
    };
    for (const auto& [gesture, expected] : table) EXPECT_EQ(keys(GestureShortcuts::events(gesture)), expected);
}

TEST(GestureShortcuts, guideInOrder) {
    // Copied into plain pairs, so one comparison covers the wording, the number of rows and their
    // order, and a failure prints both lists.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& row : GestureShortcuts::guide) rows.emplace_back(row.gesture, row.action);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Tap", "Click"},
        {"Two-finger tap", "Right-click (or hold control and tap)"},
        {"Double-tap and hold, then move", "Drag"},
        {"Hold one finger still, then move", "Drag"},
        {"Two-finger drag", "Scroll (with momentum)"},
        {"Two-finger pinch on the trackpad", "Zoom in or out (\u2318+ / \u2318\u2013)"},
        {"Pinch on the computer's screen", "Magnify the picture on this iPhone"},
        {"Three or four fingers up", "Mission Control"},
        {"Three or four fingers down", "App Expos\u00e9"},
        {"Three or four fingers left / right", "Switch desktop or full-screen app"},
        {"Three-finger tap", "Look Up"},
        {"Four fingers spread apart", "Show Desktop"},
        {"Four fingers pinched together", "Spotlight"},
    };
    EXPECT_EQ(rows, expected);
}

// Records what the tracker sends through its engine.
struct Recorder : GestureOutlet {
    // The three lists are separate: order is kept within each, but a test cannot tell from them
    // whether an event came before a gesture or a cue.
    std::vector<InputEvent> events;
    std::vector<TrackpadGesture> gestures;
    std::vector<TouchFeedback> cues;
    void send(const InputEvent& event) override { events.push_back(event); }
    void fire(const TrackpadGesture& gesture) override { gestures.push_back(gesture); }
    void cue(TouchFeedback feedback) override { cues.push_back(feedback); }

    // Leaves out everything but scroll events, so the scroll tests are not disturbed by other
    // input.
    std::vector<InputEvent::Scroll> scrolls() const {
        std::vector<InputEvent::Scroll> out;
        for (const auto& e : events)
            if (const auto* s = e.as<InputEvent::Scroll>()) out.push_back(*s);
        return out;
    }
};

// A tracker in the middle of a two-finger scroll whose smoothed velocity is
// `velocity` and whose latest report came at `lastReport`.
MultiFingerTracker scrolling(Point velocity, double lastReport) {
    // Sets the state directly instead of replaying touches. The velocity then has the exact value
    // the test names, free of whatever smoothing would make of a series of moves.
    MultiFingerTracker tracker;
    tracker.mode = MultiFingerTracker::Mode::scroll;
    tracker.scroll.active = true;
    tracker.scroll.velocity = velocity;
    tracker.scroll.lastTime = lastReport;
    return tracker;
}

TEST(MultiFingerTracker, aFlickStartsMomentumThatDecaysPerTick) {
    Recorder out;
    auto tracker = scrolling({0, 200}, 1.0);
    // The lift comes 0.05 s after the last report, soon enough for the 200 units/s to count as a
    // flick.
    EXPECT_TRUE(tracker.finish(1.05, out));
    ASSERT_TRUE(tracker.momentumRunning());
    ASSERT_EQ(out.scrolls().size(), 1u);
    // The finger scroll is closed with its own ended event first; momentum events follow from the
    // ticks.
    EXPECT_EQ(out.scrolls()[0], (InputEvent::Scroll{0, 0, ScrollPhase::ended}));

    double expected = 200;
    double t = 1.05;
    int steps = 0;
    // The bound of 1000 ends the loop even if the momentum failed to die out; the step count at
    // the end would then fail.
    while (tracker.momentumRunning() && steps < 1000) {
        t += 1.0 / 60;
        out.events.clear();
        tracker.momentumStep(t, out);
        ++steps;
        ASSERT_EQ(out.scrolls().size(), 1u);
        const auto step = out.scrolls()[0];
        // The velocity decays first and the distance is taken from the result. On the first tick
        // 200 × e^(-3.2/60) is about 189.6, which over 1/60 s gives a dy of about 3.16.
        expected *= std::exp(-3.2 / 60);
        // 25 units/s is where momentum stops. Tick 38 still has about 26.4, while tick 39 has
        // about 24.99 and sends the closing event with no movement.
        if (expected >= 25) {
            EXPECT_EQ(step.phase, ScrollPhase::momentum);
            EXPECT_EQ(step.dx, 0.0f);
            // Compared with float tolerance, because t is a running sum and its differences are
            // not exactly 1/60.
            EXPECT_FLOAT_EQ(step.dy, static_cast<float>(expected / 60));
        } else {
            EXPECT_EQ(step, (InputEvent::Scroll{0, 0, ScrollPhase::momentumEnded}));
        }
    }
    // 200 × e^(-3.2k/60) falls below 25 at the 39th tick.
    EXPECT_EQ(steps, 39);
}

TEST(MultiFingerTracker, noMomentumWithoutAFlick) {
    struct Case {
        Point velocity;
        double liftAfter;
    };
    // The first case is fast enough, but the fingers rested 0.08 s before the lift. The other two
    // lift in time at exactly 150 units/s, which is not yet a flick; a negative direction is
    // measured by its size.
    for (const auto& c : {Case{{0, 200}, 0.08}, Case{{150, 0}, 0.05}, Case{{0, -150}, 0.01}}) {
        Recorder out;
        auto tracker = scrolling(c.velocity, 1.0);
        EXPECT_TRUE(tracker.finish(1.0 + c.liftAfter, out));
        EXPECT_FALSE(tracker.momentumRunning()) << c.velocity.x << "," << c.velocity.y << " after " << c.liftAfter;
        // Without momentum the scroll still sends exactly one event on lifting.
        EXPECT_EQ(out.scrolls().size(), 1u);
    }
    Recorder out;
    // Neither axis passes 150 by itself, so this start shows that speed is the length of the
    // vector: the root of 120² + 120².
    auto tracker = scrolling({-120, 120}, 1.0);  // 169.7 units/s: a flick
    tracker.finish(1.01, out);
    EXPECT_TRUE(tracker.momentumRunning());
}

TEST(MultiFingerTracker, aLongTickGapCountsAsAShortOneAndANewTouchEndsMomentum) {
    Recorder out;
    auto tracker = scrolling({0, 1000}, 1.0);
    tracker.finish(1.0, out);
    out.events.clear();
    // 0.2 s have passed since the lift, but the tick counts as 0.05 s. The velocity becomes 1000 ×
    // e^(-0.16), about 852, and the step about 42.6 instead of a jump four times as long in time.
    tracker.momentumStep(1.2, out);
    ASSERT_EQ(out.scrolls().size(), 1u);
    const double m = 1000 * std::exp(-3.2 * 0.05);
    EXPECT_FLOAT_EQ(out.scrolls()[0].dy, static_cast<float>(m * 0.05));
    // A tick from before the last one counts as no time at all.
    out.events.clear();
    tracker.momentumStep(1.1, out);
    // With no time elapsed there is no distance, but the event still goes out and the momentum
    // goes on.
    EXPECT_EQ(out.scrolls()[0], (InputEvent::Scroll{0, 0, ScrollPhase::momentum}));

    out.events.clear();
    tracker.restart(out);
    EXPECT_FALSE(tracker.momentumRunning());
    // A new touch closes the running momentum with one momentumEnded. The second restart below
    // finds nothing running and sends nothing, so the end is not reported twice.
    EXPECT_EQ(out.scrolls(), (std::vector<InputEvent::Scroll>{{0, 0, ScrollPhase::momentumEnded}}));
    out.events.clear();
    tracker.restart(out);
    EXPECT_TRUE(out.events.empty());
}

TEST(MultiFingerTracker, swipesGoTheLongerWayAndATieIsVertical) {
    struct Case {
        Point move;
        SwipeDirection direction;
    };
    // y grows downwards, so a negative y is up. The moves of 40 by 40 swipe although neither axis
    // reaches 46, so the distance is not judged by one axis alone; their length is about 56.6.
    const Case cases[] = {{{0, -46}, SwipeDirection::up},   {{0, 46}, SwipeDirection::down},
                          {{-46, 0}, SwipeDirection::left}, {{46, 10}, SwipeDirection::right},
                          {{40, 40}, SwipeDirection::down}, {{-40, -40}, SwipeDirection::up},
                          {{-40, 40}, SwipeDirection::down}};
    for (const auto& c : cases) {
        Recorder out;
        MultiFingerTracker tracker;
        const std::vector<Point> start{{100, 100}, {140, 100}, {120, 130}};
        // Sets the starting positions that the next track call is measured against, and fixes the
        // number of fingers at three.
        tracker.regroup(start, out);
        std::vector<Point> moved;
        // Every finger moves by the same amount, so the group shifts without spreading or closing
        // and cannot be taken for a pinch.
        for (auto p : start) moved.push_back({p.x + c.move.x, p.y + c.move.y});
        tracker.track(moved, true, true, 0.1, out);
        // A single long move must fire once. The assertion also guards the index on the next line.
        ASSERT_EQ(out.gestures.size(), 1u);
        EXPECT_EQ(out.gestures[0], (TrackpadGesture::Swipe{3, c.direction})) << c.move.x << "," << c.move.y;
        EXPECT_EQ(out.cues, std::vector<TouchFeedback>{TouchFeedback::gesture});
    }
    // 45 pt is not yet a swipe.
    Recorder out;
    MultiFingerTracker tracker;
    tracker.regroup({{100, 100}, {140, 100}, {120, 130}}, out);
    // All three fingers go up by 45, one short of the 46 that fires in the table above, which pins
    // the threshold between the two.
    tracker.track({{100, 55}, {140, 55}, {120, 85}}, true, true, 0.1, out);
    EXPECT_TRUE(out.gestures.empty());
}

}  // namespace
}  // namespace vel
