/*
 * Checks how the engine follows the computer's lock, lid, displays and on-screen prompts, and what
 * it tells a phone about them. The tests change fakes for the screen, the machine and the prompt,
 * advance the clocks past the engine's delays, then compare the phone's messages, the log and the
 * power assertions. A lock is at first just a claim: the engine wakes the display and tells the
 * phone once the lock has lasted. Changes to the lock state are posted to the fixture's queue, so
 * they take effect when the test next settles or advances.
 */
#include "host/hooks/FakePrompt.hpp"
#include "kit/mac/MacStatus.hpp"
#include "tests/host/engine/SessionFixture.hpp"

#include "kit/protocol/messages/HostInfo.hpp"
#include "kit/protocol/messages/MacNotice.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// Copies the list under the fake's mutex, so the caller can look through it without holding the
// lock.
std::vector<InputEvent> events(SessionFixture& f) {
    std::lock_guard lock(f.input->mutex);
    return f.input->events;
}

bool contains(const std::vector<InputEvent>& list, const InputEvent& event) {
    return std::find(list.begin(), list.end(), event) != list.end();
}

}  // namespace

TEST(ScreenLockEngine, aLockIsToldOnlyOnceItHeldAndAnUnlockReleasesKeysBeforeTheKeyFrame) {
    SessionFixture f;
    auto phone = f.openStream();
    // The session start sends host infos of its own, so the checks below count from here.
    const auto hostInfos = phone->count(MessageType::hostInfo);
    f.input->events.clear();

    f.queue->async([&] { f.screen->setLocked(true); });
    f.settle();
    EXPECT_TRUE(f.log.contains("screen locked"));
    EXPECT_TRUE(f.log.contains("the session says the screen is locked (display on): waking it to check"));
    // The wake is a nudge of one step and one step back, which adds up to no movement of the
    // pointer.
    EXPECT_TRUE(contains(events(f), InputEvent(InputEvent::MoveBy{1, 0})));
    EXPECT_TRUE(contains(events(f), InputEvent(InputEvent::MoveBy{-1, 0})));
    // At 1.0 s the lock is still unconfirmed and nothing is told; by 1.5 s exactly one host info
    // has gone out.
    f.advance(1.0);
    EXPECT_EQ(phone->count(MessageType::hostInfo), hostInfos);
    f.advance(0.5);
    ASSERT_EQ(phone->count(MessageType::hostInfo), hostInfos + 1);
    const auto told = phone->lastJSON<HostInfo>(MessageType::hostInfo);
    EXPECT_EQ(told->locked, true);
    EXPECT_EQ(told->lockScreenShown, true);
    EXPECT_TRUE(f.media->showsLockScreen());

    // Cleared so that front() below is the first event of the unlock and not one left from the
    // wake.
    f.input->events.clear();
    f.queue->async([&] { f.screen->setLocked(false); });
    // An unlock needs no confirmation: settling, with no time passed, is enough for the phone to
    // hear of it.
    f.settle();
    const auto after = events(f);
    ASSERT_FALSE(after.empty());
    // The release has to come first, or a key still held from the lock screen would stay down on
    // the desktop.
    EXPECT_EQ(after.front(), InputEvent(InputEvent::ReleaseAll{}));
    EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo)->locked, false);
    EXPECT_FALSE(f.media->showsLockScreen());
    EXPECT_TRUE(f.log.contains("the phone is told the computer is unlocked"));
}

TEST(ScreenLockEngine, aLockThatEndsBeforeItsConfirmationIsNeverTold) {
    SessionFixture f;
    auto phone = f.openStream();
    const auto hostInfos = phone->count(MessageType::hostInfo);
    f.queue->async([&] { f.screen->setLocked(true); });
    // The lock lasts 1.0 s, less than its confirmation takes, so neither the lock nor the unlock
    // reaches the phone.
    f.advance(1.0);
    f.queue->async([&] { f.screen->setLocked(false); });
    f.advance(10);
    EXPECT_EQ(phone->count(MessageType::hostInfo), hostInfos);
    EXPECT_FALSE(f.log.contains("the computer is locked: the phone shows the lock screen"));
    // The ticker stopped with the check.
    f.advance(10);
    EXPECT_EQ(phone->count(MessageType::hostInfo), hostInfos);
}

TEST(ScreenLockEngine, aDarkDisplayDelaysTheDecisionAndALockBeforeTheSessionIsCheckedAtItsStart) {
    SessionFixture f;
    f.machine->mainAsleep = true;
    // Locked while no phone streams: the state is kept.
    f.queue->async([&] { f.screen->setLocked(true); });
    f.settle();
    auto phone = f.openStream();
    EXPECT_TRUE(f.log.contains("the session says the screen is locked (display off): waking it to check"));
    const auto hostInfos = phone->count(MessageType::hostInfo);
    // With the display dark the decision falls between 5.5 and 6 s after the stream opens, against
    // 1.0 to 1.5 s with it lit.
    f.advance(5.5);
    EXPECT_EQ(phone->count(MessageType::hostInfo), hostInfos);
    f.advance(0.5);
    EXPECT_EQ(phone->count(MessageType::hostInfo), hostInfos + 1);
    EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo)->locked, true);
}

// The phone's input lights a dark display before it lands, as it does a
// locked screen: at the session's start and then at most every 5 s.
TEST(ScreenLockEngine, inputToADarkDisplayWakesItFirst) {
    SessionFixture f;
    f.machine->mainAsleep = true;
    auto phone = f.openStream();
    // The session start declares activity by itself, so the later checks are relative to this
    // count.
    const int atStart = f.activity->declarations;
    EXPECT_GE(atStart, 1);
    // Longer than the 5 s between wakes, so the next input may wake the display again.
    f.advance(6);
    phone->send(MessageType::input, InputEvent(InputEvent::MoveBy{1, 1}).encoded());
    f.settle();
    EXPECT_EQ(f.activity->declarations, atStart + 1);

    // The same 6 s gap with a lit display adds no declaration: time alone does not call for a
    // wake.
    f.machine->mainAsleep = false;
    f.advance(6);
    phone->send(MessageType::input, InputEvent(InputEvent::MoveBy{1, 1}).encoded());
    f.settle();
    EXPECT_EQ(f.activity->declarations, atStart + 1);
}

TEST(ScreenLockEngine, theLockPurposeClosesWithLockedOnlyOnceTheLockIsReported) {
    struct Case {
        const char* name;
        // Both the switch and the text: nullopt makes the fake report success, anything else is
        // the reason it fails with. That reason goes to the log, while the phone gets the general
        // sentence in bye.
        std::optional<std::string> refusal;
        std::string bye;
    };
    const Case cases[] = {{"reported", std::nullopt, "Locked"},
                          {"not reported", "the session did not report a lock within 3 s", "Couldn't lock this computer"}};
    for (const auto& c : cases) {
        SessionFixture f;
        // The fake keeps its answer back until finish() is called, so the test decides when the
        // lock is settled.
        f.screen->holdAnswers = true;
        auto phone = f.openSession();
        phone->hello(SessionPurpose::lock);
        f.advance(2);
        // Two seconds without an answer: the request alone must not close the session.
        EXPECT_FALSE(phone->isClosed()) << c.name;
        f.queue->async([&] { f.screen->finish(!c.refusal, c.refusal.value_or("")); });
        f.advance(0.5);
        EXPECT_EQ(phone->byeReason(), c.bye) << c.name;
        if (c.refusal) {
            EXPECT_TRUE(f.log.contains("Couldn't lock this computer: " + *c.refusal)) << c.name;
        }
    }
}

TEST(ScreenLockEngine, theLockCommandAnswersItsStatusOnceTheLockIsDecided) {
    SessionFixture f;
    f.screen->holdAnswers = true;
    auto phone = f.openSession();
    phone->hello(SessionPurpose::command, MacCommand{MacCommand::Action::lock});
    f.advance(3);
    EXPECT_EQ(phone->count(MessageType::status), 0u);
    // The state changes before the answer within one task, so the status built on that answer
    // already reads locked.
    f.queue->async([&] {
        f.screen->setLocked(true);
        f.screen->finish(true);
    });
    f.settle();
    ASSERT_EQ(phone->count(MessageType::status), 1u);
    EXPECT_TRUE(phone->lastJSON<MacStatus>(MessageType::status)->locked);
}

TEST(MacNoticesEngine, theLidTable) {
    SessionFixture f;
    auto phone = f.openStream();
    // The hold that keeps the system from sleeping. Its changes list gets true when it is taken
    // and false when it is let go, and stays empty until the first of these.
    const auto& hold = f.assertions->at(PowerAssertion::Kind::preventSystemSleep);
    EXPECT_TRUE(f.log.contains("lid open; displays on: 1, on battery: false"));
    EXPECT_TRUE(hold->changes.empty());

    f.machine->lidClosed = true;
    f.machine->awake.clear();
    f.machine->onBattery = true;
    f.advance(2);
    EXPECT_TRUE(f.log.contains("lid closed; displays on: 0, on battery: true"));
    EXPECT_TRUE(f.log.contains("the lid is closed and no display is on"));
    // Taken once: a shut lid with no display on would otherwise let the computer sleep under the
    // session.
    EXPECT_EQ(hold->changes, std::vector<bool>{true});
    const auto notice = phone->lastJSON<MacNotice>(MessageType::macNotice);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->lidClosed, true);
    EXPECT_EQ(notice->onBattery, true);

    // Nothing new: nothing sent, the line not repeated.
    const auto notices = phone->count(MessageType::macNotice);
    f.advance(4);
    EXPECT_EQ(phone->count(MessageType::macNotice), notices);
    EXPECT_EQ(f.log.countContaining("lid closed;"), 1u);

    // A display lights while the lid stays shut: the hold goes.
    f.machine->awake = {7};
    f.advance(2);
    EXPECT_TRUE(f.log.contains("a display is on again"));
    EXPECT_EQ(hold->changes, (std::vector<bool>{true, false}));
    // The notice does not give the lid's bare position: the lid is still shut here, but with a
    // display on it reads false. The battery is not reported either, though the machine still runs
    // on it.
    EXPECT_EQ(phone->lastJSON<MacNotice>(MessageType::macNotice)->lidClosed, false);
    EXPECT_FALSE(phone->lastJSON<MacNotice>(MessageType::macNotice)->onBattery);

    // Dark again, then the session ends: the hold goes with the watch.
    f.machine->awake.clear();
    f.advance(2);
    EXPECT_EQ(hold->changes.back(), true);
    phone->send(MessageType::bye);
    f.advance(1);
    EXPECT_EQ(hold->changes.back(), false);
}

TEST(MacNoticesEngine, headlessRunsWatchNoLid) {
    HostConfig config;
    config.headless = true;
    SessionFixture f(config);
    // The same shut lid and dark displays that raise the hold in the test above; in a headless run
    // they leave no log line and no hold.
    f.machine->lidClosed = true;
    f.machine->awake.clear();
    auto phone = f.openStream();
    f.advance(6);
    EXPECT_EQ(f.log.countContaining("lid closed"), 0u);
    EXPECT_TRUE(f.assertions->at(PowerAssertion::Kind::preventSystemSleep)->changes.empty());
}

TEST(MacNoticesEngine, promptsAreToldWhenTheyComeAndGoAndAFakePromptStays) {
    {
        SessionFixture f;
        auto phone = f.openStream();
        *f.promptUp = true;
        // The prompt is looked for on the main queue, so that clock moves first and settling then
        // carries the news to the phone.
        f.main->advance(seconds(1));
        f.settle();
        EXPECT_TRUE(f.log.contains("the desktop is asking something on screen: telling the iPhone it's answered at the computer"));
        EXPECT_EQ(phone->lastJSON<MacNotice>(MessageType::macNotice)->prompt, true);
        *f.promptUp = false;
        f.main->advance(seconds(1));
        f.settle();
        EXPECT_TRUE(f.log.contains("the desktop's question is answered"));
        EXPECT_EQ(phone->lastJSON<MacNotice>(MessageType::macNotice)->prompt, false);
    }
    HostConfig config;
    config.headless = true;
    SessionFixture f(config, [](SessionFixture& s) {
        // Swaps the probe for the fake one, which reports a prompt without the test raising it.
        s.adjustServices = [](HostEngine::Services& services) { services.promptOnScreen = fakePromptProbe(); };
    });
    auto phone = f.openStream();
    EXPECT_EQ(phone->lastJSON<MacNotice>(MessageType::macNotice)->prompt, true);
    f.main->advance(seconds(5));
    f.settle();
    // A prompt that stays up is told once: five more seconds bring no second notice.
    EXPECT_EQ(phone->count(MessageType::macNotice), 1u);
}
