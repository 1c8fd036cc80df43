/*
 * Checks three timing rules of screen capture: how long to wait before the next grab, when to
 * repeat the last picture after a change, and how far apart lock screen stills are. Every time is
 * an offset from a fixed t0, so nothing sleeps or depends on the clock.
 */
#include "platform/capture/CapturePacing.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace vel;

namespace {

const TimePoint t0 = TimePoint{} + seconds(100);

double waitAt(const GrabPacing& pacing, double secondsAfterStart) {
    return toSeconds(pacing.wait(t0 + seconds(secondsAfterStart)));
}

}  // namespace

TEST(GrabPacingTests, GrabsAtOnceUntilTheFirstThenOncePerFrameInterval) {
    GrabPacing pacing;
    EXPECT_EQ(waitAt(pacing, 0), 0);
    pacing.grabbed(t0, 50);  // every 20 ms
    struct Case {
        double at;
        double wait;
    };
    // At 50 a second the next grab is due 0.02 s after the last, so 0.005 s later 0.015 s remain.
    // Long past that moment the wait is 0, not negative.
    for (const auto& c : std::vector<Case>{{0, 0.02}, {0.005, 0.015}, {0.02, 0}, {1, 0}}) {
        EXPECT_NEAR(waitAt(pacing, c.at), c.wait, 1e-6) << "at " << c.at;
    }
    // A rate below one is read as one a second, never as no limit.
    pacing.grabbed(t0, 0);
    EXPECT_NEAR(waitAt(pacing, 0.5), 0.5, 1e-6);
}

TEST(RefreshLadderTests, SendsTheLastPictureTwiceAfterAChangeThenStops) {
    RefreshLadder ladder;
    EXPECT_FALSE(ladder.nextWait()) << "nothing to refresh before a first picture";

    ladder.restart();
    ASSERT_TRUE(ladder.nextWait());
    EXPECT_NEAR(toSeconds(*ladder.nextWait()), 0.15, 1e-6);
    ladder.stepped();
    ASSERT_TRUE(ladder.nextWait());
    EXPECT_NEAR(toSeconds(*ladder.nextWait()), 0.15, 1e-6) << "0.3 s after the change's picture";
    ladder.stepped();
    EXPECT_FALSE(ladder.nextWait());
    // A step beyond the end must leave the ladder finished.
    ladder.stepped();
    EXPECT_FALSE(ladder.nextWait());

    // A new change starts the ladder again; a stop ends it halfway.
    ladder.restart();
    ladder.stepped();
    ladder.restart();
    EXPECT_NEAR(toSeconds(*ladder.nextWait()), 0.15, 1e-6);
    ladder.finish();
    EXPECT_FALSE(ladder.nextWait());
}

TEST(LockScreenStillsTests, ComeAtMostTenTimesASecondWithAPauseAfterASlowOne) {
    struct Case {
        double took;
        double wait;
    };
    // The wait is what remains of 0.1 s, but at least 0.02 s: a still that took 0.03 s leaves 0.07
    // s, and one that took 0.5 s still gets the 0.02 s pause.
    for (const auto& c : std::vector<Case>{{0, 0.1}, {0.03, 0.07}, {0.08, 0.02}, {0.5, 0.02}}) {
        EXPECT_NEAR(toSeconds(waitBeforeNextStill(t0, t0 + seconds(c.took))), c.wait, 1e-6) << "took " << c.took;
    }
}
