// The touch engines played from scripts in virtual time: what the fingers
// do in, the events and cues out.

#include "TouchScript.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vel::tool {
namespace {

using testing::settingsLine;
using testing::TouchScript;
using Lines = std::vector<std::string>;

// What one tap brings out: the cue follows the press and release.
const Lines leftClick{"left down", "left up", "feedback click"};
// The keys nest: 59 goes down first and comes up last, so it is held for the whole press of 126.
const Lines controlUp{"key 59 down", "key 126 down", "key 126 up", "key 59 up", "feedback gesture"};

// Lets expected sequences be joined from named parts, such as a click followed by a drag. The left
// side is taken by value and extended, so the shared constants stay as they are.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The finger travels 3 pt and then 4 more. The first report stays under the limit and is dropped
// for good; the second brings the total to 7 and is sent in full: 4 × 1.6 = 6.4. Sending the
// withheld part too would have given 11.2. Having moved, the finger does not click on lifting.
TEST(TrackpadScript, movementUpToTheTapLimitIsNeverSentAndTheCrossingReportIsSentWhole) {
    TouchScript s(settingsLine() +
                  "down 1 100 100 0\n"
                  "move 1 103 100 0.1\n"
                  "move 1 107 100 0.2\n"
                  "up 1 107 100 0.25\n");
    EXPECT_EQ(s.lines(), (Lines{"moveBy 6.4 0"}));
}

TEST(TrackpadScript, tapsClickUnlessTapToClickIsOff) {
    // The second touch lands 0.1 s after the first lifts, in the same place, and moves 10 pt,
    // which is 16 at the plain gain of 1.6.
    const char* tapThenMove =
        "down 1 100 100 0\n"
        "up 1 100 100 0.1\n"
        "down 1 100 100 0.2\n"
        "move 1 110 100 0.25\n"
        "up 1 110 100 0.3\n";
    // Touched again at once and moved: the tap turns into a drag.
    const Lines drag{"left down", "feedback dragStart", "moveBy 16 0", "left up", "feedback dragEnd"};
    // The first tap's click is complete before the drag presses the button again, so the host sees
    // a click and then a new press.
    EXPECT_EQ(TouchScript(settingsLine() + tapThenMove).lines(), leftClick + drag);
    // Off: no click, no cue, and so nothing for a second touch to drag from.
    EXPECT_EQ(TouchScript(settingsLine(false, false) + tapThenMove).lines(), (Lines{"moveBy 16 0"}));
    // Lifting after 0.3 s is no tap.
    EXPECT_EQ(TouchScript(settingsLine() + "down 1 100 100 0\nup 1 100 100 0.3\n").lines(), Lines{});
}

TEST(TrackpadScript, aTouchSoonAndNearAfterATapDrags) {
    // The tap lifts at (100, 100) at 1.0; the next touch comes down at (x, 100) at t.
    struct Case {
        double x;
        double t;
        bool drags;
    };
    // Each miss changes one thing from the case that drags: 30 pt away and 0.25 s later drags, the
    // same place at 0.30 s is too late, and 50 pt away at 0.25 s is too far.
    for (const auto& c : {Case{130, 1.25, true}, Case{130, 1.30, false}, Case{150, 1.25, false}}) {
        auto line = [&](const char* kind, double x, double t) {
            return std::string(kind) + " 2 " + std::to_string(x) + " 100 " + std::to_string(t) + "\n";
        };
        TouchScript s(settingsLine() + "down 1 100 100 0.9\nup 1 100 100 1.0\n" + line("down", c.x, c.t) +
                      line("move", c.x + 7, c.t + 0.05) + line("up", c.x + 7, c.t + 0.1));
        // The second touch moves 7 pt in one report, enough to pass the tap limit, and 7 × 1.6 =
        // 11.2. The movement goes out in every case; only the button and the cues around it depend
        // on the drag.
        const Lines drag{"left down", "feedback dragStart", "moveBy 11.2 0", "left up", "feedback dragEnd"};
        EXPECT_EQ(s.lines(), leftClick + (c.drags ? drag : Lines{"moveBy 11.2 0"})) << c.x << " at " << c.t;
    }
}

TEST(TrackpadScript, aLongPressHoldsTheButtonUntilTheLift) {
    // The finger rests until its first move at 0.6, so the press has to come from a timer and not
    // from a touch line.
    TouchScript s(settingsLine() +
                  "down 1 100 100 0\n"
                  "move 1 110 100 0.6\n"
                  "up 1 110 100 0.7\n");
    EXPECT_EQ(s.lines(), (Lines{"left down", "feedback dragStart", "moveBy 16 0", "left up", "feedback dragEnd"}));
    // The press is stamped with the moment the hold came due, 0.45, and not with the time of the
    // next line. The player must run due work between lines for this to hold.
    EXPECT_DOUBLE_EQ(s.out[0].time, 0.45);
}

TEST(TrackpadScript, pointerGainGrowsWithSpeedUpToItsCap) {
    // Without acceleration the gain is a constant 1.6, whatever the speed: 10 pt gives 16.
    TouchScript plain(settingsLine() + "down 1 0 0 0\nmove 1 10 0 0.1\nup 1 10 0 0.2\n");
    EXPECT_EQ(plain.lines(), (Lines{"moveBy 16 0"}));

    // The same movement with acceleration on. One report gives a smoothed speed of about 96.4
    // pt/s, a gain of 1.6 × (1 + 96.4 / 650), about 1.84, and so a move of about 18.4.
    TouchScript slow(settingsLine(true) + "down 1 0 0 0\nmove 1 10 0 0.1\nup 1 10 0 0.2\n");
    ASSERT_EQ(slow.moves().size(), 1u);
    // The finger's speed after one report: 100 pt/s smoothed over 0.03 s.
    const double speed = 100 * (1 - std::exp(-0.1 / 0.03));
    // The engine sends floats, so the expected value is narrowed and compared with a few units of
    // rounding allowed.
    EXPECT_FLOAT_EQ(slow.moves()[0].dx, static_cast<float>(10 * 1.6 * (1 + speed / 650)));

    // 100 pt in 0.01 s is 10000 pt/s, about 2835 after smoothing. Uncapped, the gain would be near
    // 8.6; the cap holds it at 5.6, hence 560 for 100 pt and 1120 for the next 200.
    TouchScript fast(settingsLine(true) + "down 1 0 0 0\nmove 1 100 0 0.01\nmove 1 300 0 0.02\nup 1 300 0 0.2\n");
    ASSERT_EQ(fast.moves().size(), 2u);
    EXPECT_FLOAT_EQ(fast.moves()[0].dx, 560);
    EXPECT_FLOAT_EQ(fast.moves()[1].dx, 200 * 5.6f);
}

// Leaves the second finger down, so that each use can choose when the last lift comes.
const char* twoFingerTap =
    "down 1 100 100 0\n"
    "down 2 140 100 0.01\n"
    "up 1 100 100 0.3\n";

TEST(TrackpadScript, twoFingersTappedTogetherRightClick) {
    // The last lift decides: at 0.39 s after the first touch the pair still clicks, at 0.4 it no
    // longer does.
    EXPECT_EQ(TouchScript(std::string(twoFingerTap) + "up 2 140 100 0.39\n").lines(),
              (Lines{"right down", "right up", "feedback rightClick"}));
    EXPECT_EQ(TouchScript(std::string(twoFingerTap) + "up 2 140 100 0.4\n").lines(), Lines{});
    // Moved together 7 pt: a scroll, no click.
    TouchScript moved(
        "down 1 100 100 0\n"
        "down 2 140 100 0.01\n"
        "move 1 107 100 0.1\n"
        "move 2 147 100 0.11\n"
        "up 1 107 100 0.2\n"
        "up 2 147 100 0.21\n");
    // Each report moves one finger 7 pt and so the centroid 3.5. The first is withheld; the second
    // brings the centroid to 7 pt and is sent at the scroll gain of 1.4: 3.5 × 1.4 = 4.9.
    EXPECT_EQ(moved.lines(), (Lines{"scroll began 0 0", "scroll changed 4.9 0", "scroll ended 0 0"}));
}

// One finger moves 20 pt while the other rests, so the centroid moves 10 and the scroll is 14; the
// setting only turns its sign. The lift comes 0.4 s after the move, too late for momentum, which
// keeps the list at three events.
TEST(TrackpadScript, twoFingersMovingTogetherScrollInTheChosenDirection) {
    for (bool natural : {true, false}) {
        TouchScript s(settingsLine(false, true, true, natural) +
                      "down 1 100 100 0\n"
                      "down 2 100 140 0.01\n"
                      "move 1 120 100 0.1\n"
                      "up 1 120 100 0.5\n"
                      "up 2 100 140 0.5\n");
        const auto scrolls = s.scrolls();
        ASSERT_EQ(scrolls.size(), 3u);
        EXPECT_EQ(scrolls[0], (InputEvent::Scroll{0, 0, ScrollPhase::began}));
        EXPECT_EQ(scrolls[1], (InputEvent::Scroll{natural ? 14.0f : -14.0f, 0, ScrollPhase::changed}));
        EXPECT_EQ(scrolls[2], (InputEvent::Scroll{0, 0, ScrollPhase::ended}));
    }
}

TEST(TrackpadScript, aSpreadThatOutgrowsTheMoveIsAPinchThatZooms) {
    // The centroid starts at 120 with each finger 20 pt from it. After the first move both the
    // centroid and the spread have changed by 4.5 pt, which settles nothing; after the second the
    // spread has grown by 13 and the centroid has moved only 4, so it is a pinch.
    const std::string pinch =
        "down 1 100 100 0\n"
        "down 2 140 100 0.01\n"
        "move 1 91 100 0.1\n"
        "move 2 157 100 0.2\n"
        "up 1 91 100 0.5\n"
        "up 2 157 100 0.51\n";
    // 20 pt of spread to 33: 1.65 times, two steps of 1.2.
    EXPECT_EQ(TouchScript(settingsLine() + pinch).lines(),
              (Lines{"key 55 down", "key 24 down", "key 24 up", "key 55 up", "key 55 down", "key 24 down",
                     "key 24 up", "key 55 up"}));
    // With gestures off the pinch brings out nothing, and it does not fall back to a scroll
    // either.
    EXPECT_EQ(TouchScript(settingsLine(false, true, false) + pinch).lines(), Lines{});
    // On the picture a pinch only magnifies the phone's view.
    EXPECT_EQ(TouchScript("direct 400 400\n" + pinch).lines(), Lines{});
}

// Two fingers flicking to the right, 5 pt of centroid every 0.01 s.
const std::string flickMoves =
    "down 1 100 100 0\n"
    "down 2 140 100 0\n"
    "move 1 110 100 0.01\n"
    "move 2 150 100 0.02\n"
    "move 1 120 100 0.03\n"
    "move 2 160 100 0.04\n"
    "move 1 130 100 0.05\n"
    "move 2 170 100 0.06\n";
// The second finger's lift is left to each test, because its time decides between coasting and
// stopping.
const std::string flick = flickMoves + "up 1 130 100 0.07\n";

TEST(TrackpadScript, aFlickCoastsUntilItSlowsDown) {
    TouchScript s(flick + "up 2 170 100 0.08\n");
    const auto scrolls = s.scrolls();
    ASSERT_GE(scrolls.size(), 8u);
    EXPECT_EQ(scrolls[0].phase, ScrollPhase::began);
    // Six reports move the centroid 5 pt each. The first stays under the limit, and the other five
    // are each sent as 5 × 1.4 = 7. With `began` before them and `ended` after, the momentum
    // starts at index 7.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(scrolls[i], (InputEvent::Scroll{7, 0, ScrollPhase::changed}));
    EXPECT_EQ(scrolls[6].phase, ScrollPhase::ended);
    // The last event is left out because it is the end marker checked below. The comparison with
    // the previous event starts one later, as index 6 is `ended` and carries no movement.
    for (std::size_t i = 7; i + 1 < scrolls.size(); ++i) {
        EXPECT_EQ(scrolls[i].phase, ScrollPhase::momentum);
        EXPECT_GT(scrolls[i].dx, 0);
        if (i > 7) {
            EXPECT_LT(scrolls[i].dx, scrolls[i - 1].dx);
        }
    }
    EXPECT_EQ(scrolls.back(), (InputEvent::Scroll{0, 0, ScrollPhase::momentumEnded}));
    // A display tick apart, from the lift on.
    EXPECT_DOUBLE_EQ(s.out[7].time, 0.08 + 1 / 60.0);
    // The coasting ended by itself and left no timer behind. A timer that kept renewing itself
    // would give playAll no end.
    EXPECT_EQ(s.player.nextDue(), std::nullopt);

    // A slow lift does not coast.
    EXPECT_EQ(TouchScript(flick + "up 2 170 100 0.15\n").scrolls().back().phase, ScrollPhase::ended);
}

TEST(TrackpadScript, aNewTouchStopsTheCoasting) {
    // The new touch comes while the scroll is still coasting and lifts 0.05 s later, so it is also
    // a tap.
    TouchScript s(flick + "up 2 170 100 0.08\ndown 1 100 100 0.3\nup 1 100 100 0.35\n");
    const auto lines = s.lines();
    // Guards the step back of four from the end: one momentum end and the three lines of a click.
    // Stopping the coasting does not swallow the tap.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()), (Lines{"scroll momentumEnded 0 0"} + leftClick));
    // Ticks at 0.08 + k/60 before 0.3: thirteen of them.
    EXPECT_EQ(s.scrolls().size(), 7u + 13u + 1u);
}

// The third finger lands 0.005 s after the last move, while the scroll is still fast enough to
// coast. The list must stop at `began`, five changes and `ended`, and the late lifts must not
// count as a tap of three fingers.
TEST(TrackpadScript, aThirdFingerEndsAScrollWithoutMomentum) {
    TouchScript s(flickMoves +
                  "down 3 200 100 0.065\n"
                  "up 1 130 100 0.5\n"
                  "up 2 170 100 0.5\n"
                  "up 3 200 100 0.5\n");
    const auto scrolls = s.scrolls();
    ASSERT_EQ(scrolls.size(), 7u);
    EXPECT_EQ(scrolls.back(), (InputEvent::Scroll{0, 0, ScrollPhase::ended}));
    EXPECT_EQ(s.withoutScrolls(), Lines{});
}

TEST(TrackpadScript, threeFingersSwipeOncePerSequence) {
    TouchScript s(
        "down 1 100 200 0\ndown 2 140 200 0.01\ndown 3 180 200 0.02\n"
        "move 1 100 150 0.1\nmove 2 140 150 0.11\nmove 3 180 150 0.12\n"
        "move 1 100 100 0.2\nmove 2 140 100 0.21\nmove 3 180 100 0.22\n"
        "up 1 100 100 0.3\nup 2 140 100 0.31\nup 3 180 100 0.32\n");
    // The fingers travel 50 pt up twice over, yet one gesture comes out: the second half belongs
    // to the same sequence.
    EXPECT_EQ(s.lines(), controlUp);
    // The gesture fires while the fingers are still down. Their centroid is about 16.7, 33.3 and
    // 50 pt up after the three first reports, and the third one, at 0.12, triggers it.
    EXPECT_DOUBLE_EQ(s.out[0].time, 0.12);
}

TEST(TrackpadScript, threeFingersTappedLookUp) {
    // Two of the three lifts only, so that the last one can fall inside the time limit, at 0.3, or
    // outside it, at 0.4.
    const std::string tap = "down 1 100 200 0\ndown 2 140 200 0.01\ndown 3 180 200 0.02\n"
                            "up 1 100 200 0.2\nup 2 140 200 0.2\n";
    EXPECT_EQ(TouchScript(tap + "up 3 180 200 0.3\n").lines(),
              (Lines{"key 59 down", "key 55 down", "key 2 down", "key 2 up", "key 55 up", "key 59 up",
                     "feedback gesture"}));
    EXPECT_EQ(TouchScript(tap + "up 3 180 200 0.4\n").lines(), Lines{});
    EXPECT_EQ(TouchScript(settingsLine(false, true, false) + tap + "up 3 180 200 0.3\n").lines(), Lines{});
}

TEST(TrackpadScript, fourFingersSpreadApartShowTheDesktop) {
    // The fingers stand on the corners of a 40 pt square and each moves 8 pt outwards on both
    // axes. The side grows to 56 while the centre ends where it began, at (120, 120), so this is a
    // spread and not a swipe.
    TouchScript s(
        "down 1 100 100 0\ndown 2 140 100 0.01\ndown 3 100 140 0.02\ndown 4 140 140 0.03\n"
        "move 1 92 92 0.1\nmove 2 148 92 0.11\nmove 3 92 148 0.12\nmove 4 148 148 0.13\n"
        "up 1 92 92 0.6\nup 2 148 92 0.61\nup 3 92 148 0.62\nup 4 148 148 0.63\n");
    EXPECT_EQ(s.lines(), (Lines{"key 103 down", "key 103 up", "feedback gesture"}));
}

TEST(TrackpadScript, aCancelledDragReleasesTheButtonQuietly) {
    // The press came at 0.45 from the hold, so a drag is under way when the cancel arrives. The
    // button must still be released, or it would stay held on the host; only the dragEnd cue is
    // left out.
    TouchScript s(settingsLine() +
                  "down 1 100 100 0\n"
                  "move 1 110 100 0.5\n"
                  "cancel 1 0.6\n");
    EXPECT_EQ(s.lines(), (Lines{"left down", "feedback dragStart", "moveBy 16 0", "left up"}));
    // A cancelled tap never clicks.
    EXPECT_EQ(TouchScript("down 1 100 100 0\ncancel 1 0.1\n").lines(), Lines{});
}

TEST(TrackpadScript, fingersThatScrollDuringADragEndTheirScrollAtTheLift) {
    // The second finger arrives at 0.5, after the hold has pressed the button. Its 20 pt move the
    // centroid 10, which scrolls 14 with the button down. At the end the release and its cue come
    // before the end of the scroll.
    TouchScript s(settingsLine() +
                  "down 1 100 100 0\n"
                  "down 2 100 140 0.5\n"
                  "move 2 120 140 0.6\n"
                  "up 2 120 140 0.7\n"
                  "up 1 100 100 0.8\n");
    EXPECT_EQ(s.lines(), (Lines{"left down", "feedback dragStart", "scroll began 0 0", "scroll changed 14 0",
                                "left up", "feedback dragEnd", "scroll ended 0 0"}));
}

TEST(DirectScript, aTapClicksWhereTheFingerFirstTouched) {
    // Positions are fractions of the picture: 10 / 200 = 0.05 and 10 / 100 = 0.1. The finger
    // drifts 4 pt before lifting, still a tap, and the click stays at the first touch instead of
    // moving to 0.07.
    EXPECT_EQ(TouchScript("direct 200 100\ndown 1 10 10 0\nmove 1 14 10 0.05\nup 1 14 10 0.1\n").lines(),
              Lines{"moveTo 0.05 0.1"} + leftClick);
    // The far edges do not belong to the picture: x = 200 is outside a width of 200, as y = 100 is
    // for a height of 100.
    for (const char* outside : {"250 10", "200 10", "10 100", "-1 10"}) {
        const std::string at = outside;
        EXPECT_EQ(TouchScript("direct 200 100\ndown 1 " + at + " 0\nup 1 " + at + " 0.1\n").lines(), Lines{})
            << outside;
    }
    // Lifting after half a second is no tap.
    EXPECT_EQ(TouchScript("direct 200 100\ndown 1 10 10 0\nup 1 10 10 0.5\n").lines(), Lines{});
}

TEST(DirectScript, holdingRightClicksOnceAndThenNothing) {
    // The hold comes due at 0.6, before the move at 0.8. Once the right click is done, that move
    // and the lift send nothing more.
    TouchScript s("direct 200 100\ndown 1 20 50 0\nmove 1 40 50 0.8\nup 1 40 50 0.9\n");
    EXPECT_EQ(s.lines(), (Lines{"moveTo 0.1 0.5", "right down", "right up", "feedback rightClick"}));
    EXPECT_DOUBLE_EQ(s.out[0].time, 0.6);
}

TEST(DirectScript, aMovingFingerDragsAndASecondFingerEndsTheDrag) {
    TouchScript s(
        "direct 200 100\n"
        "down 1 10 10 0\n"
        "move 1 30 10 0.1\n"
        "down 2 100 50 0.2\n"
        "move 1 40 10 0.3\n"
        "up 1 40 10 0.6\n"
        "up 2 100 50 0.7\n");
    // The button goes down at the place first touched, so that the drag takes hold of what was
    // under the finger, and only then does the pointer go to 30 / 200 = 0.15.
    EXPECT_EQ(s.lines(),
              (Lines{"moveTo 0.05 0.1", "left down", "feedback dragStart", "moveTo 0.15 0.1", "left up"}));
    // The second finger releases the button at once, without a dragEnd cue, and nothing later in
    // the script brings out another event.
    EXPECT_DOUBLE_EQ(s.out.back().time, 0.2);

    // The lift has a position of its own, 50 / 200 and 20 / 100. It is sent as a move before the
    // release, so the drop lands where the finger left.
    TouchScript lifted("direct 200 100\ndown 1 10 10 0\nmove 1 30 10 0.1\nup 1 50 20 0.2\n");
    EXPECT_EQ(lifted.lines(), (Lines{"moveTo 0.05 0.1", "left down", "feedback dragStart", "moveTo 0.15 0.1",
                                     "moveTo 0.25 0.2", "left up", "feedback dragEnd"}));
}

TEST(DirectScript, aFingerFromOutsideThePictureOnlyPoints) {
    // The finger comes in from x = 250 and is followed once it is over the picture, at 150 / 200 =
    // 0.75, but it presses nothing.
    EXPECT_EQ(TouchScript("direct 200 100\ndown 1 250 10 0\nmove 1 150 10 0.1\nup 1 150 10 0.2\n").lines(),
              (Lines{"moveTo 0.75 0.1"}));
}

TEST(TouchScript, engineChoiceAndSettingsApplyToTheLinesThatFollow) {
    // The trackpad touch comes 0.1 s after the direct tap and in the same place, where a trackpad
    // tap would have led to a drag. A plain move of 16 shows that the tap does not carry over to
    // the other engine.
    TouchScript s("direct 200 100\ndown 1 10 10 0\nup 1 10 10 0.1\n" + settingsLine() +
                  "trackpad\ndown 1 10 10 0.2\nmove 1 20 10 0.25\nup 1 20 10 0.3\n");
    EXPECT_EQ(s.lines(), Lines{"moveTo 0.05 0.1"} + leftClick + Lines{"moveBy 16 0"});
}

}  // namespace
}  // namespace vel::tool
