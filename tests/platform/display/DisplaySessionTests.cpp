#include "platform/display/DisplaySession.hpp"

#include "tests/support/LogLines.hpp"
#include "tests/support/WaitUntil.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace vel {
namespace {

using testing::XvfbServer;

TEST(ReachPauses, GrowFromFiveSecondsToAtMostThirtyAndStartOverAfterASuccess) {
    ReachPauses pauses;
    std::vector<std::int64_t> seen;
    for (int i = 0; i < 6; ++i) seen.push_back(pauses.next().count());
    EXPECT_EQ(seen, (std::vector<std::int64_t>{5, 10, 20, 30, 30, 30}));
    pauses.reset();
    EXPECT_EQ(pauses.next().count(), 5);
}

// The facts as the session publishes them, kept for the test thread.
struct Followed {
    std::mutex mutex;
    std::vector<DisplayFacts> seen;
    DisplaySession::Subscription subscription;

    explicit Followed(DisplaySession& session)
        : subscription(session.subscribe([this](const DisplayFacts& facts) {
              std::lock_guard lock(mutex);
              seen.push_back(facts);
          })) {}
    bool waitFor(const std::function<bool(const DisplayFacts&)>& wanted,
                 std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        return testing::waitUntil(
            [&] {
                std::lock_guard lock(mutex);
                return !seen.empty() && wanted(seen.back());
            },
            patience);
    }
    std::size_t count(const std::function<bool(const DisplayFacts&)>& which) {
        std::lock_guard lock(mutex);
        return std::size_t(std::count_if(seen.begin(), seen.end(), which));
    }
};

TEST(X11DisplaySession, FollowsTheDisplaysAndTheServerAwayAndBack) {
    VELMORA_START_XVFB(server, XvfbServer::Options{.width = 1920, .height = 1080,
                                                   .display = XvfbServer::unusedDisplay()});
    auto session = makeX11DisplaySession(server->display());
    const auto first = session->facts();
    ASSERT_TRUE(first.connected);
    ASSERT_EQ(first.displays.size(), 1u);
    EXPECT_EQ(first.displays[0].bounds, (Rect{0, 0, 1920, 1080}));
    Followed followed(*session);

    ASSERT_TRUE(server->showMode(1280, 720));
    EXPECT_TRUE(followed.waitFor([](const DisplayFacts& f) {
        return f.connected && f.connection == 1 && f.displays.size() == 1 &&
               f.displays[0].bounds == Rect{0, 0, 1280, 720};
    }));

    server->kill();
    EXPECT_TRUE(followed.waitFor([](const DisplayFacts& f) { return !f.connected && f.displays.empty(); }));
    std::string whyNot;
    ASSERT_TRUE(server->restart(&whyNot)) << whyNot;
    // Asked at once, it does not wait for its next try.
    session->reachNow();
    EXPECT_TRUE(followed.waitFor([](const DisplayFacts& f) {
        return f.connected && f.connection == 2 && f.displays.size() == 1 &&
               f.displays[0].bounds == Rect{0, 0, 1920, 1080};
    }));
    EXPECT_EQ(followed.count([](const DisplayFacts& f) { return !f.connected; }), 1u) << "the loss is told once";
}

// A host started before its X server, which then goes (a logout, its
// socket left behind as a crash leaves it) and comes back on the same
// number (the next login). The pauses between tries are far longer than
// the test, so whatever reaches the server is the server starting to listen.
TEST(X11DisplaySession, ReachesALocalServerWhenItStartsListeningAndSaysSoOnce) {
    testing::LogLines log;
    const auto display = XvfbServer::unusedDisplay();
    auto session = makeX11DisplaySession(display, ReachPauses(std::chrono::hours(1), std::chrono::hours(1)));
    ASSERT_FALSE(session->facts().connected);
    Followed followed(*session);
    const auto connectedAs = [](std::uint64_t connection) {
        return [connection](const DisplayFacts& f) {
            return f.connected && f.connection == connection && f.displays.size() == 1;
        };
    };
    // Far below the pauses, and above anything a busy machine takes.
    const auto patience = std::chrono::seconds(30);

    VELMORA_START_XVFB(server, XvfbServer::Options{.display = display});
    ASSERT_TRUE(followed.waitFor(connectedAs(1), patience));

    server->kill();
    ASSERT_TRUE(followed.waitFor([](const DisplayFacts& f) { return !f.connected; }));
    std::string whyNot;
    ASSERT_TRUE(server->restart(&whyNot)) << whyNot;
    EXPECT_TRUE(followed.waitFor(connectedAs(2), patience));

    EXPECT_EQ(followed.count([](const DisplayFacts& f) { return !f.connected; }), 1u);
    EXPECT_EQ(log.countContaining("cannot be reached"), 1u);
    EXPECT_EQ(log.countContaining("Lost the X display"), 1u);
    EXPECT_EQ(log.countContaining("can be reached again"), 2u);
}

TEST(X11DisplaySession, WithoutADisplayNamedItNeverTries) {
    auto session = makeX11DisplaySession(std::string());
    session->reachNow();
    EXPECT_EQ(session->facts(), DisplayFacts{});
}

}  // namespace
}  // namespace vel
