// The touch engines driven directly: when they want ticks, reports for
// fingers that are not down, and what a platform cancel leaves behind.

#include "kit/client/DirectTouchEngine.hpp"
#include "kit/client/TrackpadEngine.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(TouchEngines, askForTicksWhileAFingerIsDownOrMomentumRuns) {
    std::vector<InputEvent> events;
    TrackpadEngine trackpad([&](const InputEvent& e) { events.push_back(e); });
    EXPECT_FALSE(trackpad.needsTicks());
    trackpad.began(1, {0, 0}, 0);
    EXPECT_TRUE(trackpad.needsTicks());
    trackpad.ended(1, {0, 0}, 0.1);
    EXPECT_FALSE(trackpad.needsTicks());

    // A flick: fast two-finger reports, lifted at once.
    trackpad.began(1, {100, 100}, 1);
    trackpad.began(2, {140, 100}, 1);
    double t = 1;
    for (int i = 1; i <= 6; ++i) {
        t += 0.01;
        trackpad.moved(i % 2 ? 1 : 2, {(i % 2 ? 100.0 : 140.0) + 10 * ((i + 1) / 2), 100}, t);
    }
    trackpad.ended(1, {130, 100}, t);
    trackpad.ended(2, {170, 100}, t);
    EXPECT_TRUE(trackpad.needsTicks());
    for (int k = 1; k <= 100 && trackpad.needsTicks(); ++k) trackpad.tick(t + k / 60.0);
    EXPECT_FALSE(trackpad.needsTicks());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (InputEvent::Scroll{0, 0, ScrollPhase::momentumEnded}));

    DirectTouchEngine direct([](Point p) { return p; }, [](const InputEvent&) {});
    direct.began(7, {0.5, 0.5}, 0);
    EXPECT_TRUE(direct.needsTicks());
    direct.cancelled(7, 0.1);
    EXPECT_FALSE(direct.needsTicks());
}

TEST(TouchEngines, reportsForFingersThatAreNotDownChangeNothing) {
    std::vector<InputEvent> events;
    std::vector<TrackpadGesture> gestures;
    TrackpadEngine trackpad([&](const InputEvent& e) { events.push_back(e); });
    trackpad.onGesture = [&](const TrackpadGesture& g) { gestures.push_back(g); };
    // A pinch, ended by its lift.
    trackpad.began(1, {100, 100}, 0);
    trackpad.began(2, {140, 100}, 0);
    trackpad.moved(2, {170, 100}, 0.1);
    trackpad.ended(1, {100, 100}, 0.2);
    trackpad.ended(2, {170, 100}, 0.2);
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures.back(), TrackpadGesture(TrackpadGesture::PinchEnded{}));
    // Late reports for the same fingers end nothing a second time.
    trackpad.cancelled(2, 0.3);
    trackpad.ended(1, {100, 100}, 0.3);
    trackpad.moved(1, {300, 300}, 0.3);
    EXPECT_EQ(gestures.size(), 2u);
    EXPECT_TRUE(events.empty());
}

TEST(TouchEngines, aCancelledFingerMovesNothingForTheOthers) {
    // Three fingers with one far off: losing it moves the centroid 60 pt
    // though no finger moved.
    for (bool direct : {false, true}) {
        std::vector<TrackpadGesture> gestures;
        auto record = [&](const TrackpadGesture& g) { gestures.push_back(g); };
        TrackpadEngine trackpad([](const InputEvent&) {});
        DirectTouchEngine picture([](Point p) { return p; }, [](const InputEvent&) {});
        trackpad.onGesture = record;
        picture.onGesture = record;
        auto began = [&](std::int64_t id, Point p, double t) {
            direct ? picture.began(id, p, t) : trackpad.began(id, p, t);
        };
        began(1, {100, 100}, 0);
        began(2, {140, 100}, 0);
        began(3, {300, 100}, 0);
        if (direct) {
            picture.cancelled(3, 0.1);
            picture.moved(1, {101, 100}, 0.2);
        } else {
            trackpad.cancelled(3, 0.1);
            trackpad.moved(1, {101, 100}, 0.2);
        }
        EXPECT_TRUE(gestures.empty()) << (direct ? "direct" : "trackpad");
    }
}

}  // namespace
}  // namespace vel
