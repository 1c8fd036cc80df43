/*
 * Moves and clicks the pointer on the demo desktop and checks the clamping, window drags,
 * stacking, desktop switching and the layout for different canvas sizes. The pointer starts at
 * (820, 520), and most tests reach a target by relative moves from there, so the numbers depend on
 * that start and on a canvas of 1440 by 900 points. A press picks the window under the pointer,
 * later moves carry it while a drag lasts, and the release ends that. The hand-moved clock gives
 * the length of each effect.
 */
#include "tests/kit/demo/DemoFixture.hpp"

#include <cmath>
#include <limits>

namespace vel::testing {
namespace {

using DemoPointer = DemoFixture;

// Frames come from fractions of the width: equal up to rounding.
void expectFrame(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

TEST_F(DemoPointer, movesStayOnTheCanvasAndCountOnlyWhenThePointerMoves) {
    ASSERT_EQ(desk->logicalWidth(), 1440);
    // The right and bottom edges themselves are outside: the largest position is one point less
    // than the canvas, 1439 by 899.
    send(InputEvent::MoveTo{1, 1});
    EXPECT_EQ(desk->pointer(), (Point{1439, 899}));
    send(InputEvent::MoveTo{0, 0});
    EXPECT_EQ(desk->pointer(), (Point{0, 0}));
    // A delta near the largest float must end at the edge like any other overshoot.
    send(InputEvent::MoveBy{-5, 3e38f});
    EXPECT_EQ(desk->pointer(), (Point{0, 899}));
    send(InputEvent::MoveBy{12.5f, -0.5f});
    EXPECT_EQ(desk->pointer(), (Point{12.5, 898.5}));

    // Of the four moves one counts: 898.5 + 10 is cut to 899. The zero move, the push against the
    // edge and the one that is not a number leave both the position and the revision alone.
    const auto before = desk->revision();
    send(InputEvent::MoveBy{0, 0});
    send(InputEvent::MoveBy{0, 10});
    send(InputEvent::MoveBy{0, 10});  // pressed against the bottom edge
    send(InputEvent::MoveBy{std::numeric_limits<float>::quiet_NaN(), 1});
    EXPECT_EQ(desk->revision(), before + 1);
    EXPECT_EQ(desk->pointer(), (Point{12.5, 899}));
}

TEST_F(DemoPointer, titleBarDragStopsUnderTheMenuBarAndEndsOnRelease) {
    // Takes a new snapshot at each call, so it follows the window as it moves.
    const auto frame = [&](int i) { return state().windows[static_cast<std::size_t>(i)]; };
    const Rect start = frame(0);
    expectFrame(start, {100.8, 84, 800, 580});
    send(InputEvent::MoveBy{0, -426});  // (820, 94): 10 points into the title bar
    button(true);
    // A drag stores the window's index and where in the window it was grabbed, here 719.2 points
    // across and 10 down.
    ASSERT_EQ(state().dragging, (DemoDesktop::Drag{0, {820 - start.x, 10}}));
    // The window's corner is the pointer less the grab offset: (720, 54) gives x = 720 - 719.2 =
    // 0.8 and y = 54 - 10 = 44.
    send(InputEvent::MoveBy{-100, -40});
    EXPECT_NEAR(frame(0).x, 0.8, 1e-9);
    EXPECT_EQ(frame(0).y, 44);
    // The pointer stops at y = 0, which would put the window at -10, so the limit of 28 takes
    // over. Its size does not change.
    send(InputEvent::MoveBy{0, -90});
    EXPECT_EQ(frame(0).y, 28);
    EXPECT_EQ(frame(0).width, 800);
    EXPECT_EQ(frame(0).height, 580);
    button(false);
    send(InputEvent::MoveBy{50, 300});
    EXPECT_EQ(frame(0).y, 28);
    EXPECT_NEAR(frame(0).x, 0.8, 1e-9);
}

TEST_F(DemoPointer, aClickBelowTheTitleBarRaisesWithoutDragging) {
    const Rect second = state().windows[1];
    expectFrame(second, {932.8, 122, 330, 446});
    // 30 points below the top of window 1.
    send(InputEvent::MoveBy{static_cast<float>(1000 - 820), static_cast<float>(152 - 520)});
    const auto before = desk->revision();
    button(true);
    EXPECT_EQ(state().front, 1);
    EXPECT_FALSE(state().dragging);
    EXPECT_EQ(desk->revision(), before + 1);
    // Without a drag this moves the pointer alone.
    send(InputEvent::MoveBy{-30, -30});
    EXPECT_EQ(state().windows[1], second);

    // Right and middle buttons, and clicks on the wallpaper, do nothing.
    const auto now = desk->revision();
    button(true, MouseButton::right);
    button(true, MouseButton::middle);
    // About (1426, 891), beyond the right and bottom edges of both windows.
    send(InputEvent::MoveTo{0.99f, 0.99f});
    button(true);
    button(false);
    EXPECT_EQ(desk->revision(), now + 1);  // the move alone
    EXPECT_EQ(state().front, 1);
}

TEST_F(DemoPointer, theFrontWindowTakesAClickWhereTheyOverlap) {
    // Drag window 1 by its title bar over window 0's right part.
    send(InputEvent::MoveBy{static_cast<float>(1000 - 820), static_cast<float>(130 - 520)});
    // Grabs window 1 eight points below its top. The move then takes it to (732.8, 222) and the
    // pointer to (800, 230), which lies inside both frames.
    button(true);
    send(InputEvent::MoveBy{-200, 100});
    button(false);
    const auto s = state();
    ASSERT_EQ(s.front, 1);
    // The second click proves nothing unless the pointer really is over both windows.
    ASSERT_TRUE(s.windows[0].contains(s.pointer) && s.windows[1].contains(s.pointer));
    button(true);
    EXPECT_EQ(state().front, 1);
    EXPECT_EQ(state().dragging->window, 1);
}

TEST_F(DemoPointer, desktopTwoTakesNoClicksAndNoDrags) {
    send(InputEvent::MoveBy{0, -426});
    button(true);  // a drag begun on Desktop 1 ...
    press({K::control}, K::rightArrow);
    ASSERT_EQ(desk->space(), 1);
    const auto windows = state().windows;
    // The drag is still recorded, since the button was not released, but windows stay put while
    // the other desktop is shown.
    send(InputEvent::MoveBy{40, 40});  // ... moves nothing on Desktop 2
    EXPECT_EQ(state().windows, windows);
    button(false);

    const auto before = desk->revision();
    // Ends at (1060, 334), which is inside window 1 on Desktop 1. A click that got through would
    // bring that window to the front.
    send(InputEvent::MoveBy{200, 200});
    button(true);
    button(false);
    EXPECT_EQ(desk->revision(), before + 1);
    EXPECT_FALSE(state().dragging);
    EXPECT_EQ(state().front, 0);
}

TEST_F(DemoPointer, onlyTheKeyboardSwitchesDesktopsWithASlide) {
    clock = 10;
    press({K::control}, K::leftArrow);
    EXPECT_EQ(toast(), "Already on Desktop 1");
    EXPECT_FALSE(state().spaceChange);

    // Ten seconds later the toast from above has long run out, so the slide is the one effect left
    // to animate.
    clock = 20;
    const auto before = desk->revision();
    press({K::control}, K::rightArrow);
    EXPECT_EQ(desk->space(), 1);
    // Records the desktop that was left and the time; the slide then runs for half a second.
    EXPECT_EQ(state().spaceChange, (DemoDesktop::SpaceChange{0, 20}));
    EXPECT_EQ(desk->revision(), before + 1);
    clock = 20.49;
    EXPECT_TRUE(desk->isAnimating());
    clock = 20.5;
    EXPECT_FALSE(desk->isAnimating());

    press({K::control, K::command}, K::rightArrow);
    EXPECT_EQ(toast(), "Already on Desktop 2");
    press({K::control, K::command}, K::leftArrow);
    EXPECT_EQ(desk->space(), 0);
    EXPECT_EQ(state().spaceChange, (DemoDesktop::SpaceChange{1, 20.5}));
}

TEST_F(DemoPointer, effectsAnimateForTheirOwnTimeOnly) {
    struct Case {
        const char* name;
        std::function<void(DemoPointer&)> raise;
        double lasts;
    };
    const std::vector<Case> cases{
        {"toast", [](DemoPointer& t) { t.press(K::f11); }, 2.2},
        {"indicator", [](DemoPointer& t) { t.media(MediaKey::mute); }, 1.8},
    };
    for (const auto& c : cases) {
        // A new desktop for each row, so that the toast cannot keep the indicator's row animating.
        rebuild();
        clock = 0;  // so that the ages below are exact
        EXPECT_FALSE(desk->isAnimating()) << c.name;
        c.raise(*this);
        clock = c.lasts - 0.001;
        EXPECT_TRUE(desk->isAnimating()) << c.name;
        clock = c.lasts;
        EXPECT_FALSE(desk->isAnimating()) << c.name;
        EXPECT_TRUE(state().toast || state().hud) << c.name;  // aged, never cleared
    }
}

TEST_F(DemoPointer, layoutFollowsTheCanvasWidth) {
    struct Case {
        bool codeMode;
        Size size;
        double width;
        Rect first, second;
    };
    // The canvas is 900 points high and its width follows the ratio: 2880 / 1800 * 900 = 1440. A
    // narrow one is widened to 900, where the ratio gives 675, and the tiny one gets 4500, not the
    // 9000 of its ratio. Window 0 starts at 7% of the width, or 5% in code mode. With room enough
    // window 1 follows 32 points after it, as in 210 + 800 + 32 = 1042; at 900 they overlap.
    const std::vector<Case> cases{
        {false, {2880, 1800}, 1440, {100.8, 84, 800, 580}, {932.8, 122, 330, 446}},
        {false, {900, 1200}, 900, {63, 84, 522, 580}, {544, 122, 330, 446}},
        {false, {3000, 900}, 3000, {210, 84, 800, 580}, {1042, 122, 330, 446}},
        {false, {5, 0.5}, 4500, {315, 84, 800, 580}, {1147, 122, 330, 446}},
        {true, {2880, 1800}, 1440, {72, 66, 820, 640}, {742, 360, 540, 330}},
        {true, {900, 1200}, 900, {45, 66, 540, 640}, {260, 360, 540, 330}},
    };
    for (const auto& c : cases) {
        setCodeMode(c.codeMode);
        desk->resize(c.size);
        const auto s = state();
        EXPECT_DOUBLE_EQ(s.logicalWidth, c.width) << c.size.width;
        expectFrame(s.windows[0], c.first);
        expectFrame(s.windows[1], c.second);
    }
}

TEST_F(DemoPointer, resizeIgnoresDegenerateSizesAndKeepsThePointerInside) {
    const auto initial = state();
    ASSERT_EQ(initial.size, (Size{1440, 900}));
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The first size is the one already in force, which must not count as a change either.
    for (const Size size : {Size{1440, 900}, Size{0, 900}, Size{900, 0}, Size{-10, 900}, Size{nan, 900},
                            Size{900, inf}}) {
        desk->resize(size);
        EXPECT_EQ(state().revision, initial.revision) << size.width << "x" << size.height;
        EXPECT_EQ(state().size, initial.size);
    }

    // A drag is undone by a new layout; the pointer is pulled inside.
    send(InputEvent::MoveBy{0, -426});
    button(true);
    send(InputEvent::MoveBy{-50, 0});
    button(false);
    send(InputEvent::MoveTo{1, 1});
    const auto before = desk->revision();
    desk->resize({900, 1200});
    const auto s = state();
    EXPECT_EQ(s.revision, before + 1);
    // The width shrinks from 1440 to 900, so x drops from 1439 to 899. The height stays 900 points
    // for any size, so y remains.
    EXPECT_EQ(s.pointer, (Point{899, 899}));
    expectFrame(s.windows[0], {63, 84, 522, 580});
}

}  // namespace
}  // namespace vel::testing
