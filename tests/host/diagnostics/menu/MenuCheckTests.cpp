/*
 * Tests the menu click check and the text it reports. FakeDesktop supplies the hooks that
 * MenuCheck::test calls: it answers where the icon is, records moves and presses, and receives the
 * finished report. The check runs on the fake's ManualQueue, so a test starts it, moves the clock
 * with runFor and then looks at what was recorded. The remaining tests call the pure functions of
 * MenuCheckLines and the report writer directly.
 */
#include "host/diagnostics/menu/MenuCheck.hpp"
#include "kit/base/ManualQueue.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// The second screen starts at y 100, not 0, so mixing up desktop and screen coordinates changes
// the results.
const std::vector<Rect> twoScreens{{0, 0, 1280, 800}, {1280, 100, 1920, 1080}};

// A desktop whose icon answers `points` in turn and whose popover opens on
// the first press; it records the pointer's way.
struct FakeDesktop {
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>();
    std::vector<std::optional<Point>> points;
    std::size_t asked = 0;
    std::vector<Point> moves;
    std::vector<std::string> events;
    std::int64_t clicks = 0;
    bool shown = false;
    std::optional<std::vector<std::string>> report;
    // The check holds the same flag, so setting it to false during a test tells it that its owner
    // is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // The hooks point back into this object, so it must stay where it is and outlive the check's
    // work on the queue.
    MenuCheck::Hooks hooks(bool mayPost = true) {
        MenuCheck::Hooks h;
        // The last point is repeated once the list runs out. The list must hold at least one
        // entry, as size() - 1 would wrap around on an empty one.
        h.clickPoint = [this](std::int64_t) { return points[std::min(asked++, points.size() - 1)]; };
        h.state = [this] {
            MenuCheckLines::State s;
            s.clicks = clicks;
            s.shown = shown;
            return s;
        };
        h.startLine = [] { return MenuCheckLines::start("xterm", twoScreens); };
        h.openMenu = [this] { events.push_back("open"); };
        h.closeMenu = [this] { events.push_back("close"); };
        h.mayPost = mayPost;
        h.move = [this](Point p) { moves.push_back(p); };
        // The popover opens within the press itself, so a state read before the click shows 0
        // clicks and hidden, and one read after it shows 1 and shown.
        h.press = [this](bool down) {
            events.push_back(down ? "down" : "up");
            if (down) {
                ++clicks;
                shown = true;
            }
        };
        h.finish = [this](std::vector<std::string> lines) { report = std::move(lines); };
        h.alive = alive;
        return h;
    }
    // Work that is already due runs before the clock moves, so delays it starts count from the
    // present time.
    void runFor(Duration time) {
        main->runUntilIdle();
        main->advance(time);
    }
};

}  // namespace

// The icon's middle (1212, 16) is 68 left of the first screen's right edge at 1280 and 16 below
// its top. On the second screen, whose right edge is 3200 and top 100, that gives (3132, 116). The
// other way round, the middle (3110, 120) is 90 from the right and 20 down, which gives (1190, 20)
// on the first.
TEST(MenuCheckLines, TheClickPointKeepsTheIconsOffsetFromItsScreensTopRightCorner) {
    const Rect icon{1200, 4, 24, 24};  // middle (1212, 16) on the first screen
    struct Case {
        std::optional<Rect> icon;
        std::vector<Rect> screens;
        std::int64_t display;
        std::optional<Point> expected;
    } cases[] = {
        {icon, twoScreens, 0, Point{1212, 16}},
        {icon, twoScreens, 1, Point{1280 + 1920 - 68, 100 + 16}},
        {icon, twoScreens, 2, std::nullopt},
        {icon, twoScreens, -1, std::nullopt},
        {std::nullopt, twoScreens, 0, std::nullopt},
        {icon, {}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MenuCheckLines::clickPoint(c.icon, c.screens, 0, c.display), c.expected) << c.display;
    }
    // An icon on the second screen carries its offset from that screen's corner.
    EXPECT_EQ(MenuCheckLines::clickPoint(Rect{3100, 110, 20, 20}, twoScreens, 1, 0), (Point{1280 - 90, 20}));
}

TEST(MenuCheckLines, DesktopsDecideWhatIsHere) {
    // A window that isn't shown is not here, whatever the desktop numbers say; for a shown one, a
    // number missing on either side counts as here.
    EXPECT_FALSE(MenuCheckLines::onCurrentDesktop(false, std::nullopt, std::nullopt));
    EXPECT_TRUE(MenuCheckLines::onCurrentDesktop(true, 3, std::nullopt));
    EXPECT_TRUE(MenuCheckLines::onCurrentDesktop(true, std::nullopt, 1));
    // 0xFFFFFFFF is the window manager convention for a window on all desktops.
    EXPECT_TRUE(MenuCheckLines::onCurrentDesktop(true, 0xFFFFFFFF, 1));
    EXPECT_TRUE(MenuCheckLines::onCurrentDesktop(true, 1, 1));
    EXPECT_FALSE(MenuCheckLines::onCurrentDesktop(true, 2, 1));
}

TEST(MenuCheckLines, LinesReadAsWritten) {
    MenuCheckLines::State s;
    s.clicks = 2;
    s.shown = true;
    s.visible = true;
    s.onThisDesktop = true;
    s.frame = Rect{880, 28, 340, 512.5};
    s.display = 0;
    s.iconWindow = Rect{1200, 4, 24, 24};
    s.iconOnThisDesktop = true;
    s.policy = 1;
    // The two flags after the name are read as visible or hidden, and as here or elsewhere.
    s.windows = {{"SettingsWindow", false, false}, {"Popup", true, true}};
    EXPECT_EQ(MenuCheckLines::state("0.5 s after", s),
              "0.5 s after: clicks reached the menu 2, shown true, visible true, on this space true, "
              "frame {{880, 28}, {340, 512.5}}, on display 0, front app ?, icon window {{1200, 4}, {24, 24}} "
              "on this space true, policy 1, windows SettingsWindow hidden elsewhere, Popup visible here");
    // An untouched state must still give a full line: a missing frame, display or icon window
    // reads "-", an unknown front app "?".
    EXPECT_EQ(MenuCheckLines::state("x", {}),
              "x: clicks reached the menu 0, shown false, visible false, on this space false, frame -, on display -, "
              "front app ?, icon window - on this space false, policy 0, windows ");
    EXPECT_EQ(MenuCheckLines::start(std::nullopt, twoScreens),
              "front app at start: ?, screens [\"{{0, 0}, {1280, 800}}\", \"{{1280, 100}, {1920, 1080}}\"]");
    // Icon positions have one decimal even when whole, unlike the rectangles above.
    EXPECT_EQ(MenuCheckLines::iconAt({1212, 16.5}), "icon at (1212.0, 16.5)");
    EXPECT_EQ(MenuCheckLines::report({"a", "b"}), "a\nb\n");
}

TEST(MenuCheck, ApproachesFromBelowPushesAgainstTheEdgeThenClicksAndRecords) {
    FakeDesktop desktop;
    // The check asks twice, before and after the approach. The second answer is one pixel lower,
    // so the last move shows which of them is clicked.
    desktop.points = {Point{1212, 16}, Point{1212, 17}};
    MenuCheck::test(desktop.main, 0, 0, desktop.hooks());
    desktop.runFor(1s);
    // The approach takes 80 x 16 ms = 1.28 s, so it is still under way after 1 s.
    EXPECT_FALSE(desktop.report) << "the way up takes 80 steps of 16 ms";
    desktop.runFor(5s);
    ASSERT_TRUE(desktop.report);

    // 20 moves up from 120 below the edge point, 60 at it, one onto the icon as found again.
    ASSERT_EQ(desktop.moves.size(), 81u);
    // This is -0.5, just beyond the screen's top at y 0, so the pointer is pushed against the
    // edge.
    const double top = 16 - 16.5;
    EXPECT_EQ(desktop.moves.front(), (Point{1212, top + 120}));
    // The 120 are covered in 20 moves of 6, the first of them at the full distance, so the
    // twentieth is still 6 short.
    EXPECT_EQ(desktop.moves[19], (Point{1212, top + 6}));
    for (int i = 20; i < 80; ++i) EXPECT_EQ(desktop.moves[i], (Point{1212, top}));
    EXPECT_EQ(desktop.moves.back(), (Point{1212, 17}));
    EXPECT_EQ(desktop.events, (std::vector<std::string>{"down", "up"}));

    const auto& lines = *desktop.report;
    // Without a warm-up there is no line for it; with one, it takes index 1 and the lines after it
    // move down.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "clicking in display 0's menu bar");
    EXPECT_EQ(lines[1], "accessibility true, may post events true");
    EXPECT_EQ(lines[2].rfind("front app at start: xterm, screens [", 0), 0u);
    EXPECT_EQ(lines[3], "icon at (1212.0, 17.0)");
    EXPECT_EQ(lines[4].rfind("before the click: clicks reached the menu 0, shown false", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("0.5 s after: clicks reached the menu 1, shown true", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6].rfind("1.5 s after: clicks reached the menu 1", 0), 0u) << lines[6];
}

TEST(MenuCheck, AWarmUpOpensAndClosesThePopoverOnceBeforeTheApproach) {
    FakeDesktop desktop;
    desktop.points = {Point{10, 10}};
    MenuCheck::test(desktop.main, 0, 2.0, desktop.hooks());
    desktop.runFor(700ms);
    EXPECT_EQ(desktop.events, (std::vector<std::string>{"open", "close"}));
    // The clock now stands at 700 + 1900 = 2600 ms, and the first move is still not due.
    desktop.runFor(1900ms);
    EXPECT_TRUE(desktop.moves.empty()) << "the warm-up lasts 2 s";
    desktop.runFor(6s);
    ASSERT_TRUE(desktop.report);
    EXPECT_EQ((*desktop.report)[1].rfind("warm-up open: ", 0), 0u);
    EXPECT_EQ(desktop.events, (std::vector<std::string>{"open", "close", "down", "up"}));
}

TEST(MenuCheck, AnIconMissingAtTheStartOrAfterTheApproachEndsTheTestWithOneLine) {
    FakeDesktop missing;
    missing.points = {std::nullopt};
    MenuCheck::test(missing.main, 5, 0, missing.hooks());
    // No time was advanced: a missing icon is reported before test() returns.
    ASSERT_TRUE(missing.report);
    EXPECT_EQ(*missing.report, (std::vector<std::string>{"no icon, or no display 5"}));
    EXPECT_TRUE(missing.moves.empty());

    FakeDesktop lost;
    // The icon is there for the approach but gone when asked for again, so the run must end before
    // the press.
    lost.points = {Point{10, 10}, std::nullopt};
    MenuCheck::test(lost.main, 0, 0, lost.hooks());
    lost.runFor(5s);
    ASSERT_TRUE(lost.report);
    EXPECT_EQ(lost.report->back(), "no icon, or no display 0");
    EXPECT_TRUE(lost.events.empty()) << "nothing is clicked";
}

TEST(MenuCheck, WithoutXTestNothingIsPostedAndTheLineSaysSo) {
    FakeDesktop desktop;
    desktop.points = {Point{10, 10}};
    MenuCheck::test(desktop.main, 0, 0, desktop.hooks(false));
    desktop.runFor(5s);
    ASSERT_TRUE(desktop.report);
    // Both words follow from the one mayPost flag of the hooks.
    EXPECT_EQ((*desktop.report)[1], "accessibility false, may post events false");
    EXPECT_TRUE(desktop.moves.empty());
    EXPECT_TRUE(desktop.events.empty());
}

TEST(MenuCheck, StopsWhenItsOwnerHasGone) {
    FakeDesktop desktop;
    desktop.points = {Point{10, 10}};
    MenuCheck::test(desktop.main, 0, 0, desktop.hooks());
    desktop.runFor(100ms);
    *desktop.alive = false;
    desktop.runFor(5s);
    EXPECT_FALSE(desktop.report);
    // At 16 ms a step, 100 ms allow about 7 moves. A count below 10 instead of 81 shows that the
    // approach broke off soon after the flag fell.
    EXPECT_LT(desktop.moves.size(), 10u);
}

TEST(MenuCheck, TheReportReplacesTheFileInAFolderItMakes) {
    TempFolder temp;
    // Neither "a" nor "b" exists yet, so both levels have to be made.
    const auto folder = temp.path / "a" / "b";
    MenuCheck::writeReport({"first"}, folder);
    MenuCheck::writeReport({"one", "two"}, folder);
    std::ifstream file(folder / "report.txt");
    std::stringstream text;
    text << file.rdbuf();
    // The first report's text is gone, so writing replaces and doesn't append; here the last line
    // does end with a line break.
    EXPECT_EQ(text.str(), "one\ntwo\n");
    // A folder that cannot be made is passed over.
    MenuCheck::writeReport({"x"}, "/proc/no-such-folder");
}
