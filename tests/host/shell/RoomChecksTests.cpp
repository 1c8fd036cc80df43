/*
 * Drives the checks for a hidden menu bar icon on a manual clock. The checks read the desktop
 * through hooks and act through others: they log, show or close a notice, and reinstall the icon
 * every 5 s while it stays hidden. The tests cover when the notice may appear, when polling stops,
 * and that no timers pile up or outlast their owner.
 */
#include "host/shell/RoomChecks.hpp"
#include "kit/base/ManualQueue.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace std::chrono_literals;

namespace {

// The desktop as the checks see it, with counters for what they do to it. The hooks point back at
// this object, so it must stay in place and outlive the checks that use them.
struct Desk {
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>();
    // Empty means the icon has room.
    std::optional<MenuBarRoom::Hidden> hidden = MenuBarRoom::Hidden::offScreen;
    bool muted = false;
    int notices = 0;
    int closes = 0;
    int reinstalls = 0;
    std::vector<std::string> log;

    RoomChecks::Hooks hooks() {
        RoomChecks::Hooks h;
        h.hidden = [this] { return hidden; };
        // The half point of height shows that the log keeps fractions but writes whole numbers
        // without decimals.
        h.iconFrame = [] { return std::optional<Rect>(Rect{-40, 0, 22, 22.5}); };
        h.showInMenuBar = [] { return true; };
        h.popoverShown = [] { return false; };
        h.muted = [this] { return muted; };
        h.showNotice = [this](bool) { ++notices; };
        h.closeNotice = [this] { ++closes; };
        h.reinstallIcon = [this] { ++reinstalls; };
        h.log = [this](const std::string& line) { log.push_back(line); };
        return h;
    }
};

}  // namespace

TEST(RoomChecks, NoticeOncePerRunMutedAtLaunchQuietOnScreenChanges) {
    Desk desk;
    desk.muted = true;
    RoomChecks checks(desk.main, desk.hooks());
    checks.start();
    desk.main->advance(8s);
    EXPECT_EQ(desk.notices, 0) << "muted: the launch checks only log";
    ASSERT_FALSE(desk.log.empty());
    EXPECT_EQ(desk.log[0], "menu bar icon hidden (off screen), frame {{-40, 0}, {22, 22.5}}");
    checks.screensChanged();
    desk.main->advance(3s);
    EXPECT_EQ(desk.notices, 0) << "a screen change never shows it";
    // Still muted here, yet the notice appears: muting holds back only the launch checks. The
    // second call adds nothing.
    checks.check(false, false);  // the icon switched on
    checks.check(false, false);
    EXPECT_EQ(desk.notices, 1) << "once per run";
}

TEST(RoomChecks, PollsUntilRoomOrOneHundredFiftyAttempts) {
    Desk desk;
    RoomChecks checks(desk.main, desk.hooks());
    checks.check(false, false);
    // Ten periods give ten reinstalls, so the first check does not reinstall by itself.
    desk.main->advance(5s * 10);
    EXPECT_EQ(desk.reinstalls, 10);
    // The next poll finds room, logs it and closes the notice.
    desk.hidden.reset();
    desk.main->advance(5s);
    EXPECT_EQ(desk.log.back(), "menu bar icon has room again");
    EXPECT_EQ(desk.closes, 1);

    Desk never;
    RoomChecks stuck(never.main, never.hooks());
    stuck.check(false, true);
    // Time for 200 polls, 50 more than the limit, so a loop that ignored it would be caught.
    never.main->advance(5s * 200);
    EXPECT_EQ(never.reinstalls, RoomChecks::attempts) << "the attempts stop after 150";
}

TEST(RoomChecks, KeepsOnlyTheTimersStillDueAndCancelsThemWhenGone) {
    Desk desk;
    std::size_t most = 0;
    {
        RoomChecks checks(desk.main, desk.hooks());
        checks.start();
        // Each screen change starts the count of attempts afresh, which is how the total can pass
        // the limit of a single round.
        for (int i = 0; i < 200; ++i) {
            checks.screensChanged();
            desk.main->advance(5s);
            most = std::max(most, checks.heldTimers());
        }
        EXPECT_GT(desk.reinstalls, RoomChecks::attempts) << "screen changes start the attempts again";
        // Leaves timers due on purpose. Without the check that something is pending, finding
        // nothing afterwards would prove little.
        checks.screensChanged();
        checks.check(false, true);  // a new round of attempts, still due at the end
        EXPECT_GT(desk.main->pending(), 0u);
    }
    EXPECT_LE(most, 4u) << "a long run's finished timers are let go";
    EXPECT_EQ(desk.main->pending(), 0u) << "nothing is left to run after it has gone";
}
