/*
 * Checks how the engine reports the computer's desktops to a phone and carries out requests to go
 * to one. The fake desktops record each request in shown and, while follows is true, go there;
 * with it off they stay put, which lets the tests see the engine wait, correct and give up.
 * Changes are held back while a move is watched, and a fresh report ends it.
 */
#include "tests/host/engine/SessionFixture.hpp"

#include "kit/mac/MacSpaces.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// Ids and desktop numbers both run from 1 to 4, so the distance between two spaces is the
// difference of their ids: from 2 to 4 is 2 over.
MacSpaces fourDesktops(std::uint64_t current) {
    MacSpaces spaces;
    for (std::uint64_t id = 1; id <= 4; ++id) spaces.spaces.push_back({.id = id, .desktop = std::int64_t(id)});
    spaces.current = current;
    return spaces;
}

void showSpace(TestPhone& phone, std::uint64_t id) { phone.send(MessageType::showSpace, bytesOf(std::to_string(id))); }

}  // namespace

TEST(SpacesEngine, reportsOnlyChangesAndHoldsThemBackDuringAMove) {
    SessionFixture f({}, [](SessionFixture& s) { s.desktops->spaces = fourDesktops(1); });
    auto phone = f.openStream();
    ASSERT_EQ(phone->count(MessageType::spaces), 1u);
    EXPECT_EQ(phone->lastJSON<MacSpaces>(MessageType::spaces), fourDesktops(1));
    f.advance(4);
    EXPECT_EQ(phone->count(MessageType::spaces), 1u);

    // A change seen by the window manager reaches the phone at once.
    f.queue->async([&] { f.desktops->setCurrent(2); });
    f.settle();
    EXPECT_EQ(phone->lastJSON<MacSpaces>(MessageType::spaces)->current, 2u);

    // The request is recorded but the current space stays 2, so the move is still being watched in
    // the checks below.
    f.desktops->follows = false;
    showSpace(*phone, 4);
    f.settle();
    EXPECT_TRUE(f.log.contains("going 2 spaces over from the phone"));
    EXPECT_EQ(f.desktops->shown, std::vector<std::uint64_t>{4});
    const auto sent = phone->count(MessageType::spaces);
    // Space 3 is neither the start nor the target. Told now, it would show the phone a halfway
    // stop, so it is still held back 0.6 s later.
    f.queue->async([&] { f.desktops->setCurrent(3); });
    f.advance(0.6);
    EXPECT_EQ(phone->count(MessageType::spaces), sent);
}

TEST(SpacesEngine, aMoveArrivesOrIsCorrectedAtMostTwiceAndEndsWithAFreshReport) {
    {
        SessionFixture f({}, [](SessionFixture& s) { s.desktops->spaces = fourDesktops(4); });
        auto phone = f.openStream();
        showSpace(*phone, 2);
        f.settle();
        // From 4 to 2 is -2: the sign gives the direction.
        EXPECT_TRUE(f.log.contains("going -2 spaces over from the phone"));
        const auto sent = phone->count(MessageType::spaces);
        f.advance(0.5);
        EXPECT_EQ(phone->count(MessageType::spaces), sent + 1);
        EXPECT_EQ(phone->lastJSON<MacSpaces>(MessageType::spaces)->current, 2u);
    }
    // The window manager ignores the request: two corrections, then the end.
    SessionFixture f({}, [](SessionFixture& s) { s.desktops->spaces = fourDesktops(1); });
    f.desktops->follows = false;
    auto phone = f.openStream();
    showSpace(*phone, 3);
    f.advance(20);
    EXPECT_EQ(f.log.countContaining("the computer stopped short of where the phone asked; going the rest of the way"), 2u);
    // The first request and two corrections make three calls for the same target. The last report
    // then gives space 1, where the computer really is.
    EXPECT_EQ(f.desktops->shown, (std::vector<std::uint64_t>{3, 3, 3}));
    EXPECT_EQ(phone->lastJSON<MacSpaces>(MessageType::spaces)->current, 1u);
}

TEST(SpacesEngine, theCurrentSpaceUnknownIdsDryRunAndWidgetCommands) {
    {
        SessionFixture f({}, [](SessionFixture& s) { s.desktops->spaces = fourDesktops(1); });
        auto phone = f.openStream();
        const auto sent = phone->count(MessageType::spaces);
        // Space 1 is already current, so the desktops are asked for nothing, yet the phone still
        // gets a report.
        showSpace(*phone, 1);
        f.advance(0.2);
        // No request in the last 10 s: the first check ends it with a fresh report.
        EXPECT_EQ(phone->count(MessageType::spaces), sent + 1);
        showSpace(*phone, 99);
        // None of these is a plain unsigned number that fits: the last is 2^64 + 3, which would
        // wrap round to the valid id 3 if overflow went unnoticed.
        for (const char* text : {"two", "", " 3", "3 ", "-3", "0x3", "3.0", "++3", "18446744073709551619"}) {
            phone->send(MessageType::showSpace, bytesOf(text));
        }
        f.settle();
        EXPECT_TRUE(f.desktops->shown.empty());
        // The unknown id 99 and the nine unreadable texts together bring just one more report.
        EXPECT_EQ(phone->count(MessageType::spaces), sent + 2);
        // The phone's unsigned parse takes a leading "+".
        phone->send(MessageType::showSpace, bytesOf("+3"));
        f.settle();
        EXPECT_EQ(f.desktops->shown, std::vector<std::uint64_t>{3});
    }
    {
        HostConfig config;
        config.dryRunInput = true;
        SessionFixture f(config, [](SessionFixture& s) { s.desktops->spaces = fourDesktops(1); });
        auto phone = f.openStream();
        showSpace(*phone, 4);
        f.settle();
        // The distance is still worked out, 4 - 1 = 3, but it ends in the log and the desktops are
        // not asked.
        EXPECT_TRUE(f.log.contains("would go 3 spaces over (dry run)"));
        EXPECT_TRUE(f.desktops->shown.empty());
    }
    SessionFixture f({}, [](SessionFixture& s) { s.desktops->spaces = fourDesktops(1); });
    auto widget = f.openSession();
    widget->hello(SessionPurpose::command, MacCommand{.action = MacCommand::Action::showSpace, .space = 3});
    f.advance(1);
    EXPECT_EQ(f.desktops->shown, std::vector<std::uint64_t>{3});
    // A command session can move the computer but is sent no report of the spaces.
    EXPECT_EQ(widget->count(MessageType::spaces), 0u);
}

TEST(SpacesEngine, aNewRequestWithinOneWatchLeavesOneChain) {
    SessionFixture f({}, [](SessionFixture& s) { s.desktops->spaces = fourDesktops(1); });
    f.desktops->follows = false;
    auto phone = f.openStream();
    showSpace(*phone, 2);
    // Still inside the first 0.15 s wait, so the first request's next check is pending when the
    // second request comes.
    f.advance(0.05);
    showSpace(*phone, 3);
    f.settle();
    const auto readsBefore = f.desktops->reads;
    // One chain reads once per 0.15 s; two would read twice as often.
    f.advance(1.5);
    // 1.5 s at 0.15 s a read is 10 reads, give or take one for where the window starts; two chains
    // would make about 20.
    EXPECT_LE(f.desktops->reads - readsBefore, 11u);
    EXPECT_GE(f.desktops->reads - readsBefore, 9u);
}
