/*
 * Runs a session fixture through status requests and one-shot widget commands, and checks the
 * reports that come back. A test sets the fakes behind the engine, opens a streaming phone or a
 * widget session, sends a message, lets the work run with settle or advance, and then reads the
 * last status that session received. The fakes stay reachable afterwards, so a report can be
 * compared with what was put in, and the side effects of a command can be checked next to its
 * answer.
 */
#include "tests/host/engine/SessionFixture.hpp"

#include "kit/mac/MacCommand.hpp"
#include "kit/mac/MacStatus.hpp"
#include "kit/mac/StatusRequest.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// Builds desktops with ids 1 to 3, each id doubling as its desktop number. The current id is taken
// as given and not checked against the list.
MacSpaces threeDesktops(std::uint64_t current) {
    MacSpaces spaces;
    for (std::uint64_t id = 1; id <= 3; ++id) spaces.spaces.push_back({.id = id, .desktop = std::int64_t(id)});
    spaces.current = current;
    return spaces;
}

// Copies the events while the fake's mutex is held, so the caller can compare the result without a
// lock.
std::vector<InputEvent> inputs(SessionFixture& f) {
    std::lock_guard lock(f.input->mutex);
    return f.input->events;
}

}  // namespace

TEST(WidgetStatus, theProbesFiguresReachThePhone) {
    SessionFixture f({}, [](SessionFixture& s) {
        s.desktops->spaces = threeDesktops(2);
        s.probes->readings.battery = MacStatus::Battery{42, true, true, std::nullopt};
        s.probes->readings.storage = std::pair<std::int64_t, std::int64_t>{5, 10};
        // An eighth is exact in binary, so the report can be compared for equality without a
        // tolerance.
        s.probes->load = 0.125;
        s.probes->readings.nowPlaying = MacStatus::NowPlaying{"vlc", "VLC", "Song", "Ann"};
    });
    auto phone = f.openStream();
    phone->sendJSON(MessageType::status, StatusRequest{});
    f.settle();
    const auto status = phone->lastJSON<MacStatus>(MessageType::status);
    // Stops here when no report came, since the lines below dereference it.
    ASSERT_TRUE(status);
    EXPECT_EQ(status->battery, f.probes->readings.battery);
    EXPECT_EQ(status->storageFree, 5);
    EXPECT_EQ(status->storageTotal, 10);
    EXPECT_EQ(status->cpu, 0.125);
    EXPECT_EQ(status->nowPlaying, f.probes->readings.nowPlaying);
    EXPECT_EQ(status->spaces, threeDesktops(2));
    EXPECT_EQ(status->displayAsleep, false);
}

TEST(WidgetStatus, showSpaceNamesTheCommandedSpaceAsCurrent) {
    SessionFixture f({}, [](SessionFixture& s) { s.desktops->spaces = threeDesktops(1); });
    f.desktops->follows = false;  // the move takes a moment
    auto widget = f.openSession();
    widget->hello(SessionPurpose::command, MacCommand{.action = MacCommand::Action::showSpace, .space = 3});
    f.settle();
    // The desktops still have 1 as current, as the second half of the test shows, so the 3 can
    // come only from the command.
    EXPECT_EQ(widget->lastJSON<MacStatus>(MessageType::status)->spaces->current, 3u);

    auto unknown = f.openSession();
    // Space 9 is not among ids 1 to 3, so the report keeps the current space the desktops give,
    // which is 1.
    unknown->hello(SessionPurpose::command, MacCommand{.action = MacCommand::Action::showSpace, .space = 9});
    f.settle();
    EXPECT_EQ(unknown->lastJSON<MacStatus>(MessageType::status)->spaces->current, 1u) << "no such space: as it is";
}

TEST(WidgetStatus, showSpaceWaitsForTheStreamingPhonesOwnMove) {
    SessionFixture f({}, [](SessionFixture& s) { s.desktops->spaces = threeDesktops(1); });
    f.desktops->follows = false;
    auto phone = f.openStream();
    // The phone's own move to space 2 is begun here and stays unfinished, because follows is
    // false.
    phone->send(MessageType::showSpace, bytesOf("2"));
    f.settle();
    auto widget = f.openSession();
    widget->hello(SessionPurpose::command, MacCommand{.action = MacCommand::Action::showSpace, .space = 3});
    f.advance(1);
    EXPECT_EQ(f.desktops->shown, std::vector<std::uint64_t>{2}) << "the widget's move is not started";
    EXPECT_EQ(widget->lastJSON<MacStatus>(MessageType::status)->spaces->current, 3u)
        << "the answer still names the commanded space";
}

TEST(WidgetStatus, mediaKeysGoToThePlayerElseToTheDesktop) {
    SessionFixture f;
    auto widget = f.openSession();
    widget->hello(SessionPurpose::command, MacCommand{MacCommand::Action::next});
    f.advance(0.7);
    // One press reaches the player, and the desktop's event list stays empty, so the key is not
    // delivered twice.
    EXPECT_EQ(f.probes->pressed, std::vector<int>{1});
    EXPECT_TRUE(inputs(f).empty()) << "the player took it";
    EXPECT_EQ(widget->count(MessageType::status), 1u);

    f.probes->hasPlayer = false;
    auto again = f.openSession();
    again->hello(SessionPurpose::command, MacCommand{MacCommand::Action::previous});
    f.advance(0.7);
    // Without a player the key becomes two desktop events, the one with true before the one with
    // false; comparing whole vectors fixes both their order and their number.
    EXPECT_EQ(inputs(f), (std::vector<InputEvent>{InputEvent(InputEvent::Media{MediaKey::previous, true}),
                                                   InputEvent(InputEvent::Media{MediaKey::previous, false})}));
    EXPECT_TRUE(f.log.contains("no media player to send the key to: pressing it on the desktop"));
    EXPECT_EQ(again->count(MessageType::status), 1u);
}

TEST(WidgetStatus, theFrontAppOrNoneReachesTheStreamingPhoneAndTheStatus) {
    SessionFixture f;
    f.front->app = FrontAppInfo{"org.gnome.Nautilus.desktop", "Files"};
    auto phone = f.openStream();
    EXPECT_EQ(phone->lastJSON<FrontAppInfo>(MessageType::frontApp), f.front->app) << "at session start";
    auto widget = f.openSession();
    f.queue->async([&] { f.front->activate({"firefox-esr.desktop", "Firefox ESR"}); });
    f.settle();
    EXPECT_EQ(phone->lastJSON<FrontAppInfo>(MessageType::frontApp), (FrontAppInfo{"firefox-esr.desktop", "Firefox ESR"}));
    // The widget's session is open but has sent no hello, and the change of application is not
    // sent to it.
    EXPECT_EQ(widget->count(MessageType::frontApp), 0u);
    phone->sendJSON(MessageType::status, StatusRequest{});
    f.settle();
    EXPECT_EQ(phone->lastJSON<MacStatus>(MessageType::status)->frontApp,
              (FrontAppInfo{"firefox-esr.desktop", "Firefox ESR"}));

    // The last window closed: the phone hears of no application, the status has none.
    f.queue->async([&] { f.front->deactivate(); });
    f.settle();
    // No application has two forms: a message with an empty id and name for the phone, and an
    // absent value in the status.
    EXPECT_EQ(phone->lastJSON<FrontAppInfo>(MessageType::frontApp), (FrontAppInfo{"", ""}));
    phone->sendJSON(MessageType::status, StatusRequest{});
    f.settle();
    EXPECT_EQ(phone->lastJSON<MacStatus>(MessageType::status)->frontApp, std::nullopt);
}

TEST(WidgetStatus, showSpaceWithoutDesktopsSaysWhyAndStillAnswers) {
    SessionFixture f;  // a window manager without desktops
    auto widget = f.openSession();
    widget->hello(SessionPurpose::command, MacCommand{.action = MacCommand::Action::showSpace, .space = 2});
    f.settle();
    EXPECT_TRUE(f.log.contains("no space to switch to: the window manager keeps no desktops"));
    const auto status = widget->lastJSON<MacStatus>(MessageType::status);
    ASSERT_TRUE(status);
    // The report still goes out, with the spaces absent rather than an empty list.
    EXPECT_EQ(status->spaces, std::nullopt);
}

// Requests the streaming phone sends while a status is built wait for one
// build together: two builds answer 200 requests, each request once.
TEST(WidgetStatus, aFloodIsAnsweredFromTwoBuilds) {
    SessionFixture f;
    // Held loads keep the first build unfinished while the other 199 requests arrive.
    f.probes->holdLoad = true;
    f.probes->load = 0.25;
    auto phone = f.openStream();
    for (int i = 0; i < 200; ++i) phone->sendJSON(MessageType::status, StatusRequest{.picture = 1200});
    f.settle();
    EXPECT_EQ(f.probes->loadReads, 1);
    f.probes->releaseLoads();
    f.settle();
    // The first release answers only the request that started the build. The second build has then
    // begun and waits on its own load, hence two load reads.
    EXPECT_EQ(phone->count(MessageType::status), 1u);
    EXPECT_EQ(f.probes->loadReads, 2);
    f.probes->releaseLoads();
    f.settle();
    // The second release answers the remaining 199 together, 1 + 199 = 200, and the other probes
    // were read once for each build.
    EXPECT_EQ(phone->count(MessageType::status), 200u);
    EXPECT_EQ(f.probes->reads, 2);
    EXPECT_EQ(phone->lastJSON<MacStatus>(MessageType::status)->cpu, 0.25);
}
