/*
 * Feeds sequences of events to CoverRules and compares the actions each one returns, in order. The
 * small helpers below each build a Step from an event's arguments and its expected actions,
 * cases() strings them into scenarios, and the first test plays each scenario on its own
 * CoverRules. Times are plain numbers passed in by the steps, so nothing waits on a real clock.
 * The second test reads the fields directly to see what a stall leaves standing.
 */
#include "kit/cover/CoverRules.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vel {
namespace {

using A = CoverRules::Action;
using Actions = CoverRules::Actions;

// event is only a label for failure messages; apply makes the call.
struct Step {
    std::string event;
    std::function<Actions(CoverRules&)> apply;
    Actions expected;
};

// Covering needs both the setting and a session, in either order. Enabling twice, or disabling
// when nothing is covered, returns no actions.
Step enable(bool on, Actions expected) {
    return {"setEnabled(" + std::to_string(on) + ")", [on](CoverRules& r) { return r.setEnabled(on); }, std::move(expected)};
}
// The flag comes back in hidePointer. During an absence a start returns phoneBack in place of
// cover, since the cover is still up.
Step start(bool pointer, Actions expected) {
    return {"sessionStarted(" + std::to_string(pointer) + ")",
            [pointer](CoverRules& r) { return r.sessionStarted(pointer); }, std::move(expected)};
}
// Before covering, a change in a running session is only remembered for later. Without a session
// it is dropped: pointer(true) followed by start(false) still gives hidePointer(false).
Step pointer(bool drawn, Actions expected) {
    return {"pointerChanged(" + std::to_string(drawn) + ")",
            [drawn](CoverRules& r) { return r.pointerChanged(drawn); }, std::move(expected)};
}
// On purpose means an immediate lock. Otherwise the wait is the grace, cut to 10 seconds if the
// app was left: a grace of 60 becomes 10 and one of 3 stays 3. The pointer is hidden in each case,
// whatever the session had asked for.
Step ended(bool onPurpose, bool leftApp, double t, Actions expected) {
    return {"sessionEnded(" + std::to_string(onPurpose) + "," + std::to_string(leftApp) + "," + std::to_string(t) + ")",
            [=](CoverRules& r) { return r.sessionEnded(onPurpose, leftApp, t); }, std::move(expected)};
}
// Deadlines differ at their edge. The grace ends at exactly its time, so an absence from 0 locks
// at 60. A lock that isn't reported is given up only after more than 5 seconds: nothing at 65,
// uncovered at 65.01.
Step tick(double t, Actions expected) {
    return {"tick(" + std::to_string(t) + ")", [t](CoverRules& r) { return r.tick(t); }, std::move(expected)};
}
// With a phone connected, use is noted again only after more than 10 seconds: noted at 0, silent
// at 10, noted at 10.01. The first use during a wait asks for a lock instead.
Step input(double t, Actions expected) {
    return {"localInput(" + std::to_string(t) + ")", [t](CoverRules& r) { return r.localInput(t); }, std::move(expected)};
}
// A reported lock uncovers only once a lock has been requested. While a phone is connected it is
// just recorded, and if it arrives during the wait it leads to a lock request first.
Step macLock(bool locked, double t, Actions expected) {
    return {"macLockChanged(" + std::to_string(locked) + "," + std::to_string(t) + ")",
            [=](CoverRules& r) { return r.macLockChanged(locked, t); }, std::move(expected)};
}
Step stall(Actions expected) {
    return {"stalled()", [](CoverRules& r) { return r.stalled(); }, std::move(expected)};
}
// Only asks for a lock, and only if the screen is covered; no uncover action is expected with it.
Step quit(double t, Actions expected) {
    return {"quitting(" + std::to_string(t) + ")", [t](CoverRules& r) { return r.quitting(t); }, std::move(expected)};
}

// Actions are compared as this text, so the test can tell apart only what vel::describe spells
// out. No actions give "[]".
std::string describe(const Actions& actions) {
    std::string text = "[";
    for (const auto& action : actions) text += (text.size() > 1 ? ", " : "") + vel::describe(action);
    return text + "]";
}

const std::string couldNotLock = "couldn't lock this computer; uncovering it";
const Actions none;
const Actions uncovered{A::uncover(), A::hidePointer(false)};

// Steps share one CoverRules, so each expectation depends on the steps before it; inserting or
// moving one can change the later results.
struct Case {
    std::string name;
    double grace;
    std::vector<Step> steps;
};

// Many scenarios end with a step that expects none, to show that a lock or uncover isn't repeated
// once given.
std::vector<Case> cases() {
    return {
        {"enabling without a session waits for one",
         60,
         {enable(true, none), start(true, {A::cover(), A::hidePointer(true)}), enable(true, none)}},
        {"a session before the setting is remembered",
         60,
         {start(false, none), enable(true, {A::cover(), A::hidePointer(false)}), enable(false, uncovered),
          enable(false, none)}},
        {"pointer changes follow the session and need one",
         60,
         {pointer(true, none), enable(true, none), start(false, {A::cover(), A::hidePointer(false)}),
          pointer(true, {A::hidePointer(true)}), ended(false, false, 0, {A::hidePointer(true), A::phoneLeft(60)}),
          pointer(false, none), tick(60, {A::lock("iPhone didn't come back")})}},
        {"pointer changes before covering only record the kind",
         60,
         {start(false, none), pointer(true, none), enable(true, {A::cover(), A::hidePointer(true)})}},
        {"leaving the app waits at most ten seconds",
         60,
         {enable(true, none), start(true, {A::cover(), A::hidePointer(true)}),
          ended(false, true, 100, {A::hidePointer(true), A::phoneLeft(10)}), tick(109.9, none),
          tick(110, {A::lock("iPhone didn't come back")}), tick(111, none)}},
        {"a short grace is announced as it is",
         3,
         {enable(true, none), start(true, {A::cover(), A::hidePointer(true)}),
          ended(false, true, 0, {A::hidePointer(true), A::phoneLeft(3)}), tick(2.9, none),
          tick(3, {A::lock("iPhone didn't come back")})}},
        {"going away waits the whole grace and locks at exactly its end",
         60,
         {enable(true, none), start(true, {A::cover(), A::hidePointer(true)}),
          ended(false, false, 0, {A::hidePointer(true), A::phoneLeft(60)}), tick(59.99, none),
          tick(60, {A::lock("iPhone didn't come back")}), tick(65, none), tick(65.01, {A::uncover(couldNotLock),
                                                                                      A::hidePointer(false)}),
          tick(70, none)}},
        {"ending on purpose locks at once and a reported lock uncovers",
         60,
         {enable(true, none), start(false, {A::cover(), A::hidePointer(false)}),
          ended(true, false, 5, {A::hidePointer(true), A::phoneLeft(std::nullopt), A::lock("iPhone ended the session")}),
          macLock(true, 6, uncovered), tick(7, none)}},
        {"a lock already shown settles for a second before uncovering",
         60,
         {enable(true, none), start(true, {A::cover(), A::hidePointer(true)}), macLock(true, 1, none),
          ended(false, false, 10,
                {A::hidePointer(true), A::phoneLeft(std::nullopt),
                 A::lock("the iPhone left while the session said this computer was locked")}),
          tick(10.9, none), tick(11, uncovered)}},
        {"the phone coming back forgets the absence and the requested lock",
         60,
         {enable(true, none), start(true, {A::cover(), A::hidePointer(true)}), input(1, {A::noteUsed()}),
          ended(false, false, 2, {A::hidePointer(true), A::phoneLeft(60)}), tick(62, {A::lock("iPhone didn't come back")}),
          start(false, {A::phoneBack(), A::hidePointer(false)}), tick(100, none), input(5, none),
          input(11.5, {A::noteUsed()})}},
        {"local use with a phone is noted at most every ten seconds",
         60,
         {input(0, none), enable(true, none), start(true, {A::cover(), A::hidePointer(true)}), input(0, {A::noteUsed()}),
          input(10, none), input(10.01, {A::noteUsed()})}},
        {"local use while waiting locks once, then is only noted",
         60,
         {enable(true, none), start(true, {A::cover(), A::hidePointer(true)}),
          ended(false, false, 0, {A::hidePointer(true), A::phoneLeft(60)}),
          input(3, {A::lock("someone used this computer while it was covered")}), input(4, {A::noteUsed()}), input(5, none),
          tick(8, none), tick(8.5, {A::uncover(couldNotLock), A::hidePointer(false)})}},
        {"the display going dark before the lock asks for one",
         60,
         {enable(true, none), start(true, {A::cover(), A::hidePointer(true)}), macLock(true, 1, none),
          macLock(false, 2, none), ended(false, false, 3, {A::hidePointer(true), A::phoneLeft(60)}),
          macLock(false, 4, none), macLock(true, 5, {A::lock("this computer's display went dark before it locked")}),
          macLock(true, 6, uncovered)}},
        {"a stall clears the cover, and only once",
         60,
         {stall(none), enable(true, none), start(true, {A::cover(), A::hidePointer(true)}),
          stall({A::uncover("Velmora Host stopped responding; locked this computer and uncovered it"), A::hidePointer(false)}),
          stall(none), enable(false, none)}},
        {"quitting locks a covered screen; ticks leave a connected phone alone",
         60,
         {quit(0, none), enable(true, none), start(true, {A::cover(), A::hidePointer(true)}),
          quit(1, {A::lock("Velmora Host is quitting")}), tick(100, none)}},
    };
}

TEST(CoverRules, EventSequencesGiveExactActions) {
    for (const auto& c : cases()) {
        CoverRules rules(c.grace);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            const auto actual = step.apply(rules);
            // EXPECT lets the sequence run on after a mismatch, so the first failure reported for
            // a case is the one to look at.
            EXPECT_EQ(describe(actual), describe(step.expected))
                << c.name << ", step " << i << ": " << step.event;
        }
    }
}

TEST(CoverRules, ClearingKeepsTheSettingAndSession) {
    CoverRules rules(60);
    rules.setEnabled(true);
    rules.sessionStarted(true);
    rules.macLockChanged(true, 1);
    rules.stalled();
    EXPECT_TRUE(rules.enabled);
    // The session holds the pointer flag, so this checks its value as well as its presence.
    EXPECT_EQ(rules.session, std::optional<bool>(true));
    EXPECT_TRUE(rules.macLocked);
    EXPECT_FALSE(rules.covered);
    EXPECT_FALSE(rules.waiting());
    // Minus infinity means nothing noted yet: the gap to any finite time is infinite, so the next
    // use isn't held back by the 10-second limit.
    EXPECT_EQ(rules.notedAt, -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace vel
