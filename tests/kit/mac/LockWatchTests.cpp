#include "kit/mac/LockWatch.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

using Actions = std::vector<LockWatch::Action>;
const Actions none;
const Actions wake{LockWatch::WakeDisplay{}};
const Actions reportLocked{LockWatch::Report{true}};
const Actions reportUnlocked{LockWatch::Report{false}};

struct Step {
    enum Kind { lock, unlock, tick, start } kind;
    double now;
    bool asleep = false;
    Actions expected;
};

Actions apply(LockWatch& watch, const Step& step) {
    switch (step.kind) {
        case Step::lock: return watch.macLockChanged(true, step.now);
        case Step::unlock: return watch.macLockChanged(false, step.now);
        case Step::tick: return watch.tick(step.now, step.asleep);
        case Step::start: return watch.sessionStarted(step.now);
    }
    return {};
}

}  // namespace

TEST(LockWatch, sequences) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"confirmed after 1.5 s with the display awake",
         {{Step::lock, 0, false, wake}, {Step::tick, 1.4, false, none}, {Step::tick, 1.5, false, reportLocked},
          {Step::tick, 2.0, false, none}}},
        {"a dark display waits up to 6 s",
         {{Step::lock, 0, false, wake}, {Step::tick, 1.5, true, none}, {Step::tick, 5.9, true, none},
          {Step::tick, 6.0, true, reportLocked}}},
        {"a display that lights confirms at once past 1.5 s",
         {{Step::lock, 0, false, wake}, {Step::tick, 2.0, true, none}, {Step::tick, 2.5, false, reportLocked}}},
        {"an unlock before the confirmation is never told",
         {{Step::lock, 0, false, wake}, {Step::unlock, 1.0, false, none}, {Step::tick, 1.5, false, none},
          {Step::tick, 7, false, none}}},
        {"unlock after a told lock is told once",
         {{Step::lock, 0, false, wake}, {Step::tick, 1.5, false, reportLocked},
          {Step::unlock, 3, false, reportUnlocked}, {Step::unlock, 4, false, none}}},
        {"a second lock while checking keeps the first wake time",
         {{Step::lock, 0, false, wake}, {Step::lock, 1.0, false, none}, {Step::tick, 1.5, false, reportLocked}}},
        {"a lock after a told lock wakes nothing",
         {{Step::lock, 0, false, wake}, {Step::tick, 1.5, false, reportLocked}, {Step::lock, 2, false, none}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LockWatch watch;
        EXPECT_EQ(watch.sessionStarted(0), none);
        for (const auto& step : c.steps) {
            SCOPED_TRACE(step.now);
            EXPECT_EQ(apply(watch, step), step.expected);
        }
    }
}

TEST(LockWatch, outsideASessionOnlyTheStateIsKeptAndTheNextSessionChecksIt) {
    LockWatch watch;
    EXPECT_EQ(watch.macLockChanged(true, 0), none);
    EXPECT_EQ(watch.tick(10, false), none);
    EXPECT_TRUE(watch.macSaysLocked);
    EXPECT_FALSE(watch.checking());

    EXPECT_EQ(watch.sessionStarted(20), wake);
    EXPECT_TRUE(watch.checking());
    EXPECT_EQ(watch.tick(21.5, false), reportLocked);

    watch.sessionEnded();
    EXPECT_FALSE(watch.reported);
    EXPECT_FALSE(watch.checking());
    EXPECT_TRUE(watch.macSaysLocked);
    EXPECT_EQ(watch.macLockChanged(false, 30), none);
}
