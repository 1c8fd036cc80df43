/*
 * Checks the parts of input injection that are plain calculation, with no X server: where the
 * pointer goes, how scrolling turns into wheel clicks, how text becomes key steps, which events
 * are dropped, and which spare keycode is lent next. Geometry, text planning and limits are
 * functions of their arguments. `WheelAccumulator` and `SpareKeycodes` keep state, so in their
 * tests each expectation builds on the calls before it and the order of lines matters.
 */
#include "platform/input/InputLimits.hpp"
#include "platform/input/PointerGeometry.hpp"
#include "platform/input/SpareKeycodes.hpp"
#include "platform/input/TextPlan.hpp"
#include "platform/input/WheelAccumulator.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vel {
namespace {

using PointerGeometry::clampToDisplays;
using PointerGeometry::moveToTarget;
using PointerGeometry::placementTarget;

TEST(PointerGeometryTest, clampsOntoTheDisplaysAsTheNearestOneOrTheShownOne) {
    const Rect shown{100, 0, 800, 600};
    const std::vector<Rect> one{shown};
    // Left of a second display, right of the first, both at the same
    // distance: the earlier display wins.
    const std::vector<Rect> two{{0, 0, 100, 100}, {200, 0, 100, 100}};
    struct Case {
        Point p;
        std::vector<Rect> displays;
        Point expected;
    };
    // A rectangle's right and bottom edges lie outside it: `shown` spans x from 100 up to 900, so
    // (1, 1) lands on 900, 600 and is pulled back to 899, 599. Distance is measured to the edge,
    // not to the last pixel: 150 is 50 from both 100 and 200, a tie that goes to the first display
    // and ends at 99. From 160 it is 60 against 40, so the second wins. With no displays listed,
    // `shown` is used instead.
    const Case cases[] = {
        {moveToTarget(0.5, 0.5, shown), one, {500, 300}},
        {moveToTarget(1, 1, shown), one, {899, 599}},
        {{950, 650}, one, {899, 599}},
        {{-50, -20}, one, {100, 0}},
        {{150, 50}, two, {99, 50}},
        {{160, 50}, two, {200, 50}},
        {{250, 500}, two, {250, 99}},
        {{2000, 2000}, {}, {899, 599}},
        {{300, 200}, one, {300, 200}},
    };
    for (const auto& c : cases) {
        const auto got = clampToDisplays(c.p, c.displays, shown);
        EXPECT_EQ(got, c.expected) << c.p.x << "," << c.p.y;
    }
}

TEST(PointerGeometryTest, placesThePointerOnANewDisplayKeepingItsRelativePlace) {
    const Rect left{0, 0, 1000, 500};
    const Rect right{1000, 0, 2000, 1000};
    // 250 of 1000 is a quarter across and 100 of 500 a fifth down, so on `right` that is 1000 +
    // 0.25 * 2000 = 1500 and 0.2 * 1000 = 200.
    EXPECT_EQ(placementTarget(right, left, {250, 100}), (Point{1500, 200}));
    EXPECT_EQ(placementTarget(right, std::nullopt, {250, 100}), (Point{2000, 500}));
    // Not on the previous display either: the middle.
    EXPECT_EQ(placementTarget(right, Rect{0, 600, 10, 10}, {250, 100}), (Point{2000, 500}));
    // At the far edge of the previous display it stays one pixel inside.
    EXPECT_EQ(placementTarget(right, Rect{0, 0, 1000, 500}, {999.99, 499.99})->x, 2999);
    // No target when the pointer is already on the new display, nor when that display has no area.
    EXPECT_FALSE(placementTarget(right, left, {1500, 10}));
    EXPECT_FALSE(placementTarget(Rect{0, 0, 0, 100}, left, {250, 100}));
}

TEST(WheelAccumulatorTest, givesWholeClicksAndKeepsTheRestUntilTheGestureEnds) {
    WheelAccumulator wheel;
    using C = WheelAccumulator::Clicks;
    // A click is 50 units: 20 + 20 + 20 = 60 gives one click on each axis and leaves 10.
    EXPECT_EQ(wheel.scroll(20, 20, ScrollPhase::changed), (C{0, 0}));
    EXPECT_EQ(wheel.scroll(20, 20, ScrollPhase::changed), (C{0, 0}));
    EXPECT_EQ(wheel.scroll(20, 20, ScrollPhase::changed), (C{1, 1}));
    EXPECT_DOUBLE_EQ(wheel.remainderY(), 10);
    // The horizontal rest grows to 30, still short of a click, and the end of the gesture clears
    // both axes.
    EXPECT_EQ(wheel.scroll(20, 0, ScrollPhase::ended), (C{0, 0}));
    EXPECT_EQ(wheel.remainderX(), 0);
    EXPECT_EQ(wheel.remainderY(), 0);

    // `scroll` takes horizontal before vertical, while `Clicks` lists vertical first. Division
    // rounds towards zero: -185 is three clicks up to -150, with -35 left. The momentum step then
    // makes -55 vertically, one click and -5 over, and the final -40 reaches only -45, so no click
    // is posted.
    EXPECT_EQ(wheel.scroll(0, -185, ScrollPhase::began), (C{-3, 0}));
    EXPECT_DOUBLE_EQ(wheel.remainderY(), -35);
    // Momentum carries the rest; its end posts the whole part and drops it.
    EXPECT_EQ(wheel.scroll(-60, -20, ScrollPhase::momentum), (C{-1, -1}));
    EXPECT_EQ(wheel.scroll(0, -40, ScrollPhase::momentumEnded), (C{0, 0}));
    EXPECT_EQ(wheel.remainderY(), 0);
}

TEST(TextPlanTest, typesWholeCharactersWithLineBreaksAsReturnAndNoOtherControls) {
    using K = TextStep::Kind;
    const auto c = [](char32_t ch) { return TextStep{K::character, ch}; };
    const TextStep ret{K::returnKey}, tab{K::tab};
    // The literal is split before "e" because a hex escape takes in every hex digit that follows,
    // and "\x80e" would be a single escape. The combining accent U+0301 stays a step of its own
    // and is not merged with the "e".
    EXPECT_EQ(planText("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "e\xCC\x81\tb\n"),
              (std::vector<TextStep>{c(U'a'), c(U'é'), c(U'€'), c(U'😀'), c(U'e'), c(0x301), tab, c(U'b'), ret}));
    // CR LF together make one Return, while a CR or LF alone makes one each. In the next check the
    // first CR stands alone and the second pairs with the LF.
    EXPECT_EQ(planText("1\r\n2\r3\n\n4"), (std::vector<TextStep>{c('1'), ret, c('2'), ret, c('3'), ret, ret, c('4')}));
    EXPECT_EQ(planText("\r\r\n"), (std::vector<TextStep>{ret, ret}));
    // Other controls (C0, DEL, C1) are left out; ill-formed bytes too.
    EXPECT_EQ(planText(std::string("x\x1b\x7f\xC2\x85y\0z", 8)), (std::vector<TextStep>{c('x'), c('y'), c('z')}));
    // Split for the same reason, as "a" is a hex digit. The text ends after two of the three bytes
    // of "€", and that unfinished character is dropped.
    EXPECT_EQ(planText("\xFF" "a\xE2\x82"), (std::vector<TextStep>{c('a')}));
    EXPECT_TRUE(planText("").empty());
}

TEST(InputLimitsTest, dropsNonFiniteAndFarOutValuesOnly) {
    const Rect shown{0, 0, 1920, 1080};
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        InputEvent event;
        bool dropped;
    };
    // The limits are inclusive: 1'000'000 and 10'000 pass, 1'000'001 and 10'000.5 do not. Both of
    // those are exact in a float, so rounding cannot hide the step over the limit. A `MoveTo`
    // somewhat outside the display, such as (-5, 2), is kept.
    const Case cases[] = {
        {InputEvent::MoveBy{1'000'000, -1'000'000}, false},
        {InputEvent::MoveBy{1'000'001, 0}, true},
        {InputEvent::MoveBy{0, nan}, true},
        {InputEvent::MoveBy{inf, 0}, true},
        {InputEvent::MoveTo{0.5, 1}, false},
        {InputEvent::MoveTo{-5, 2}, false},
        {InputEvent::MoveTo{1e4, 0}, true},
        {InputEvent::MoveTo{nan, 0}, true},
        {InputEvent::Scroll{0, -10'000, ScrollPhase::changed}, false},
        {InputEvent::Scroll{10'000.5, 0, ScrollPhase::changed}, true},
        {InputEvent::Scroll{0, inf, ScrollPhase::none}, true},
        {InputEvent::Key{0, true}, false},
        {InputEvent::Text{"x"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(InputLimits::isDropped(c.event, shown), c.dropped);
}

TEST(SpareKeycodesTest, lendsTheLeastRecentlyUsedKeyAndWaitsForItsLastPressToSettle) {
    SpareKeycodes spares({93, 97, 103});
    // Well past zero, so a time counted from `t0` cannot be confused with the empty time of a loan
    // that is usable at once.
    const TimePoint t0{std::chrono::seconds(100)};
    const auto ms = [](int n) { return std::chrono::milliseconds(n); };

    // Unused keys first, in order; a free key is usable at once.
    ASSERT_EQ(spares.choose({}), (SpareKeycodes::Loan{93, {}}));
    spares.bind(93, 0x20AC, t0);
    spares.pressed(93, t0);
    EXPECT_EQ(spares.boundTo(0x20AC), 93);
    EXPECT_EQ(spares.choose({})->keycode, 97);
    spares.bind(97, 0xE9, t0 + ms(10));
    spares.pressed(97, t0 + ms(10));
    spares.bind(103, 0x1F600, t0 + ms(20));
    spares.pressed(103, t0 + ms(20));

    // All used: the oldest goes, once 200 ms passed since its press.
    EXPECT_EQ(spares.choose({}), (SpareKeycodes::Loan{93, t0 + ms(200)}));
    // The argument lists keycodes that may not be lent. Without 93 the next oldest is 97, and with
    // all three excluded there is no loan.
    EXPECT_EQ(spares.choose({93})->keycode, 97);
    EXPECT_FALSE(spares.choose({93, 97, 103}));

    // Using a key makes it the most recent.
    spares.pressed(93, t0 + ms(30));
    // The last presses are now 97 at 10 ms, 103 at 20 ms and 93 at 30 ms.
    EXPECT_EQ(spares.choose({})->keycode, 97);

    // Binding to 0 clears the key: its old symbol is no longer found and 97 leaves the bound list.
    spares.bind(97, 0, t0 + ms(40));
    EXPECT_FALSE(spares.boundTo(0xE9));
    EXPECT_EQ(spares.boundKeycodes(), (std::vector<std::uint8_t>{93, 103}));
    // Withdrawing goes further than clearing, as the keycode leaves the pool too.
    spares.withdraw(93);
    EXPECT_FALSE(spares.boundTo(0x20AC));
    EXPECT_FALSE(spares.contains(93));

    // A new pool keeps what it shares with the old one.
    spares.update({103, 120});
    EXPECT_EQ(spares.boundTo(0x1F600), 103);
    EXPECT_EQ(spares.keycodes(), (std::vector<std::uint8_t>{103, 120}));
    // 120 is new and unused, so it is lent before 103, which was kept with its binding.
    EXPECT_EQ(spares.choose({})->keycode, 120);
}

}  // namespace
}  // namespace vel
