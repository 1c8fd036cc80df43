/*
 * Checks the pure geometry of the layout code against rectangles worked out by hand. One table
 * covers plan(), which divides the area between picture, hinge and deck. Another covers
 * deckLayout(), which places keyboard, trackpad, button and speakers within the deck that a plan
 * yields. The remaining tests cover the trackpad's height limit, the plain-style shortcut, the
 * names of the enum values and the conversion to pixels. Rectangles go through expectNear, since
 * most expected values are the result of floating-point arithmetic.
 */
#include "kit/client/VelLayout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vel;

namespace {

// An absolute allowance in points, far below anything visible but wide enough for a different
// order of multiplications.
constexpr double tolerance = 1e-9;

// Takes plain rectangles too, as they convert to a filled optional. The ASSERT leaves just this
// function, so the caller goes on to the next part.
void expectNear(const std::optional<Rect>& actual, const std::optional<Rect>& expected, const char* what) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    // Both are empty here, since the presence was compared above; there is nothing to dereference.
    if (!actual) return;
    EXPECT_NEAR(actual->x, expected->x, tolerance) << what;
    EXPECT_NEAR(actual->y, expected->y, tolerance) << what;
    EXPECT_NEAR(actual->width, expected->width, tolerance) << what;
    EXPECT_NEAR(actual->height, expected->height, tolerance) << what;
}

void expectParts(const VelLayout::DeckParts& actual, const VelLayout::DeckParts& expected) {
    expectNear(actual.keyboard, expected.keyboard, "keyboard");
    expectNear(actual.trackpad, expected.trackpad, "trackpad");
    expectNear(actual.button, expected.button, "button");
    // A difference in number must stop here, or the loop would read past the shorter list.
    ASSERT_EQ(actual.speakers.size(), expected.speakers.size());
    for (std::size_t i = 0; i < actual.speakers.size(); ++i)
        expectNear(actual.speakers[i], expected.speakers[i], "speaker");
}

struct Inputs {
    Size size{400, 800};
    HingeState hinge = HingeState::noHinge();
    std::optional<Rect> fold;
    double aspect = 1.6;
    bool requested = true, hidden = false, whileClosed = false, system = false, fill = false;
};

LayoutPlan planFor(const Inputs& in) {
    // Five booleans in a row are easy to swap unnoticed, so this is the one place that depends on
    // their order.
    return VelLayout::plan(in.size, in.hinge, in.fold, in.aspect, in.requested, in.hidden, in.whileClosed, in.system,
                           in.fill);
}

TEST(VelLayout, plansEachPostureFromTheAreaHingeAndChoices) {
    using M = VelMode;
    using D = DeckContent;
    // The comma expression sets the hinge and then returns the changed copy; the caller's value is
    // not touched.
    const auto withHinge = [](HingeState h, Inputs in = {}) { return in.hinge = h, in; };
    // In landscape the expected deck is the smaller of width / 2.9 and 0.55 × height. For 300 ×
    // 330 that is 103.4 against 181.5, so the width decides; for 800 × 400 it is 275.9 against
    // 220, so the height does.
    const double landscapeDeck = 300 / 2.9;
    // Upright areas give the picture its full width: 400 / 1.6 = 250 high, which leaves 550 for
    // the deck. An aspect counted as 0.5 would need 400 / 0.5 = 800, so the picture is held to
    // half the height, 400. An area counts as upright above 1.1 times its width: 300 × 330 is
    // still landscape, 300 × 331 is not.
    struct Case {
        const char* name;
        // A fold splits the area where it lies, even in landscape, if it runs across and lies
        // strictly between 0.2 and 0.8 of the height. With 800 that means 160 to 640: a fold
        // starting at 160 or ending at 620 + 20 = 640 is ignored, and so is an upright one.
        Inputs in;
        // In the order mode, picture, deck, deck content, hinge strip. An empty pair of braces for
        // a rectangle means that there is none, not one of size zero.
        LayoutPlan expected;
    };
    // The hinge changes the split. Partly open takes a strip of 14 from the middle, (800 - 14) / 2
    // = 393 on each side, but has no effect in landscape. Fully open gives two halves of 400.
    // Closed is the lid, ahead of fold and fill, unless the device is in use while closed. Filling
    // the screen works when no keyboard is requested.
    const Case cases[] = {
        {"picture at full width", {}, {M::laptop, {0, 0, 400, 250}, Rect{0, 250, 400, 550}, D::keyboardAndTrackpad, {}}},
        {"narrow picture counts as 0.5", {.aspect = 0.3},
         {M::laptop, {0, 0, 400, 400}, Rect{0, 400, 400, 400}, D::keyboardAndTrackpad, {}}},
        {"aspect not a number counts as 0.5", {.aspect = NAN},
         {M::laptop, {0, 0, 400, 400}, Rect{0, 400, 400, 400}, D::keyboardAndTrackpad, {}}},
        {"fill screen without keyboard", {.requested = false, .fill = true}, {M::full, {0, 0, 400, 800}, {}, D::none, {}}},
        {"fill screen yields to the keyboard", {.fill = true},
         {M::laptop, {0, 0, 400, 250}, Rect{0, 250, 400, 550}, D::keyboardAndTrackpad, {}}},
        {"system keyboard keeps the split", {.system = true},
         {M::laptop, {0, 0, 400, 250}, Rect{0, 250, 400, 550}, D::trackpad, {}}},
        {"hidden keyboard", {.hidden = true}, {M::laptop, {0, 0, 400, 250}, Rect{0, 250, 400, 550}, D::trackpad, {}}},
        {"landscape deck over the picture", {.size = {800, 400}},
         {M::full, {0, 0, 800, 400}, Rect{0, 180, 800, 220}, D::keyboardAndTrackpad, {}}},
        {"landscape without keyboard", {.size = {800, 400}, .requested = false},
         {M::full, {0, 0, 800, 400}, {}, D::none, {}}},
        {"height exactly 1.1 width is landscape", {.size = {300, 330}},
         {M::full, {0, 0, 300, 330}, Rect{0, 330 - landscapeDeck, 300, landscapeDeck}, D::keyboardAndTrackpad, {}}},
        {"just above 1.1 width is portrait", {.size = {300, 331}, .aspect = 2},
         {M::laptop, {0, 0, 300, 150}, Rect{0, 150, 300, 181}, D::keyboardAndTrackpad, {}}},
        {"closed in use is like no hinge", withHinge(HingeState::closed(), {.whileClosed = true}),
         {M::laptop, {0, 0, 400, 250}, Rect{0, 250, 400, 550}, D::keyboardAndTrackpad, {}}},
        {"closed is the lid", withHinge(HingeState::closed(), {.fold = Rect{0, 300, 400, 20}, .fill = true}),
         {M::lid, {0, 0, 400, 800}, {}, D::none, {}}},
        {"closed landscape is the lid", withHinge(HingeState::closed(), {.size = {800, 400}}),
         {M::lid, {0, 0, 800, 400}, {}, D::none, {}}},
        {"partly open", withHinge(HingeState::partiallyOpen(90)),
         {M::laptop, {0, 0, 400, 393}, Rect{0, 407, 400, 393}, D::keyboardAndTrackpad, Rect{0, 393, 400, 14}}},
        {"partly open landscape", withHinge(HingeState::partiallyOpen(90), {.size = {800, 400}, .requested = false}),
         {M::full, {0, 0, 800, 400}, {}, D::none, {}}},
        {"fold", withHinge(HingeState::partiallyOpen(120), {.fold = Rect{0, 300, 400, 20}, .system = true}),
         {M::laptop, {0, 0, 400, 300}, Rect{0, 320, 400, 480}, D::trackpad, Rect{0, 300, 400, 20}}},
        {"fold on a landscape area", {.size = {800, 400}, .fold = Rect{0, 190, 800, 20}},
         {M::laptop, {0, 0, 800, 190}, Rect{0, 210, 800, 190}, D::keyboardAndTrackpad, Rect{0, 190, 800, 20}}},
        {"fold at exactly 0.2 height", {.fold = Rect{0, 160, 400, 20}},
         {M::laptop, {0, 0, 400, 250}, Rect{0, 250, 400, 550}, D::keyboardAndTrackpad, {}}},
        {"fold reaching 0.8 height", {.fold = Rect{0, 620, 400, 20}},
         {M::laptop, {0, 0, 400, 250}, Rect{0, 250, 400, 550}, D::keyboardAndTrackpad, {}}},
        {"upright fold", {.fold = Rect{190, 300, 20, 400}},
         {M::laptop, {0, 0, 400, 250}, Rect{0, 250, 400, 550}, D::keyboardAndTrackpad, {}}},
        {"slate", withHinge(HingeState::fullyOpen()),
         {M::slate, {0, 0, 400, 400}, Rect{0, 400, 400, 400}, D::keyboardAndTrackpad, {}}},
        {"slate without keyboard", withHinge(HingeState::fullyOpen(), {.requested = false, .hidden = true}),
         {M::slate, {0, 0, 400, 400}, Rect{0, 400, 400, 400}, D::trackpad, {}}},
        {"slate with system keyboard", withHinge(HingeState::fullyOpen(), {.system = true}),
         {M::slate, {0, 0, 400, 400}, Rect{0, 400, 400, 400}, D::trackpad, {}}},
        {"slate filled", withHinge(HingeState::fullyOpen(), {.requested = false, .fill = true}),
         {M::full, {0, 0, 400, 800}, {}, D::none, {}}},
    };
    for (const auto& c : cases) {
        // Adds the case name to each failure, as the assertions are the same for the whole table.
        SCOPED_TRACE(c.name);
        const auto plan = planFor(c.in);
        EXPECT_EQ(plan.mode, c.expected.mode);
        EXPECT_EQ(plan.deck, c.expected.deck);
        expectNear(plan.screenRect, c.expected.screenRect, "screen");
        expectNear(plan.deckRect, c.expected.deckRect, "deck");
        expectNear(plan.hingeRect, c.expected.hingeRect, "hinge");
    }
}

TEST(VelLayout, rawValuesAreTheCaseNames) {
    // Each name must lead back to its value, so renaming a case on one side alone fails here.
    for (auto mode : {VelMode::lid, VelMode::laptop, VelMode::slate, VelMode::full})
        EXPECT_EQ(velMode(rawValue(mode)), mode);
    for (auto deck : {DeckContent::keyboardAndTrackpad, DeckContent::trackpad, DeckContent::none})
        EXPECT_EQ(deckContent(rawValue(deck)), deck);
    EXPECT_EQ(rawValue(DeckContent::keyboardAndTrackpad), "keyboardAndTrackpad");
    // Names are matched with their case, and a part of a name such as "keyboard" isn't enough
    // either.
    EXPECT_FALSE(velMode("Laptop"));
    EXPECT_FALSE(velMode(""));
    EXPECT_FALSE(deckContent("keyboard"));
    EXPECT_EQ(HingeState::partiallyOpen(30), HingeState::partiallyOpen(30));
    // The angle is part of the value: two partly open hinges are equal only at the same angle.
    EXPECT_NE(HingeState::partiallyOpen(30), HingeState::partiallyOpen(31));
    EXPECT_NE(HingeState::noHinge(), HingeState::closed());
}

// A keyboard ten times as wide as tall: on a deck 192 wide the inner width
// is 180, so the keyboard is 180 x 20 whatever the height, with a gap of 10
// below it; the free height is then the deck's height - 42.
KeyboardLayout wideLayout() {
    KeyboardLayout layout;
    layout.width = 10;
    layout.height = 1;
    return layout;
}

TEST(VelLayout, trackpadNeedsMoreThan24PointsBelowTheKeyboard) {
    const auto layout = wideLayout();
    // The expected width is nine times the height, 0.9 of the layout's own 10 to 1. The laptop
    // layout further down follows the same factor: 15 / 6 = 2.5 becomes 2.25.
    const Rect keyboard{6, 6, 180, 20};
    // The 42 are 6 above the keyboard, its 20, the gap of 10 and 6 at the bottom. A deck of 66
    // leaves exactly 24, which is not enough, so no trackpad is expected.
    expectParts(VelLayout::deckLayout({0, 0, 192, 66}, layout, DeckContent::keyboardAndTrackpad, {}),
                {.keyboard = keyboard});
    // 25 free: the height limit (25 x 2.05 wide, 25 high) wins over the aspect.
    expectParts(VelLayout::deckLayout({0, 0, 192, 67}, layout, DeckContent::keyboardAndTrackpad, {}),
                {.keyboard = keyboard, .trackpad = Rect{70.375, 36, 51.25, 25}});
    // Everything sits in the deck's own coordinate space.
    expectParts(VelLayout::deckLayout({100, 500, 192, 67}, layout, DeckContent::keyboardAndTrackpad, {}),
                {.keyboard = Rect{106, 506, 180, 20}, .trackpad = Rect{170.375, 536, 51.25, 25}});
}

TEST(VelLayout, placesTrackballsButtonsAndGrilles) {
    const auto layout = wideLayout();
    using Style = VelLayout::DeckStyle;
    // Shared by the cases without speakers on a deck 192 wide; speakers move or narrow it.
    const Rect keyboard{6, 6, 180, 20};
    // Below a keyboard the trackpad is at most 0.64 × 192 = 122.88 wide and 122.88 / 1.45 high,
    // and is centred in the free height together with its bar. The bar adds 0.24 of the trackpad's
    // height, so 1.24 is what gets centred. For a pill it adds 0.34, of which a quarter is the gap
    // and three quarters the button.
    struct Case {
        const char* name;
        // The margins in these cases are 0.025 of the width at the sides, 0.035 of the height on
        // top and 0.02 at the bottom, but at least 6. A deck of 400 × 300 gives 10, 10.5 and 6; at
        // 192 wide, 4.8 is raised to 6.
        Rect deck;
        DeckContent content;
        // Side columns of 70 leave 180 - 2 × 70 = 40, less than half of 122.88, so 40 is the
        // width. Columns of 500 leave nothing: the trackpad is still present, with size zero at
        // the centre.
        Style style;
        // Parts not named must be absent. A lone trackpad loses 0.06 of the inner area on each
        // side: 0.06 × 380 = 22.8 and 0.06 × 283.5 = 17.01. A side column of 50 takes the place of
        // the 22.8 and isn't added to it. A lone trackball's ring is 0.7 × 334.4 = 234.08 wide, at
        // most 420, around a ball of 0.74 of it.
        VelLayout::DeckParts expected;
    };
    // Each side speaker is half as wide as the 11.7 taken from the keyboard, 5.85, centred in that
    // strip and as high as the keyboard. With a top speaker as well, the side ones go but the
    // keyboard stays narrow, at 156.6. Without a keyboard, side speakers are not placed at all.
    const Case cases[] = {
        // Free height 25: the ring is min(0.3 x 192, 25) around a ball of 0.62 of it.
        {"trackball below the keyboard", {0, 0, 192, 67}, DeckContent::keyboardAndTrackpad, {.trackball = true},
         {.keyboard = keyboard, .trackpad = Rect{88.25, 40.75, 15.5, 15.5}, .button = Rect{83.5, 36, 25, 25}}},
        // Free height 124, the limit 100; the width 0.64 x 192 wins.
        {"full-width click bar", {0, 0, 192, 166}, DeckContent::keyboardAndTrackpad, {.trackpadButton = true},
         {.keyboard = keyboard,
          .trackpad = Rect{34.56, 36 + (124 - 1.24 * (122.88 / 1.45)) / 2, 122.88, 122.88 / 1.45},
          .button = Rect{34.56, 36 + (124 - 1.24 * (122.88 / 1.45)) / 2 + 122.88 / 1.45, 122.88,
                         0.24 * 122.88 / 1.45}}},
        // The pill is twice as wide as high.
        {"pill click bar", {0, 0, 192, 166}, DeckContent::keyboardAndTrackpad,
         {.pillTrackpad = true, .trackpadButton = true},
         {.keyboard = keyboard,
          .trackpad = Rect{34.56, 36 + (124 - 1.34 * 61.44) / 2, 122.88, 61.44},
          .button = Rect{96 - 0.31 * 122.88, 36 + (124 - 1.34 * 61.44) / 2 + 61.44 + 0.25 * 0.34 * 61.44,
                         0.62 * 122.88, 0.75 * 0.34 * 61.44}}},
        {"side columns and scale narrow the trackpad", {0, 0, 192, 166}, DeckContent::keyboardAndTrackpad,
         {.trackpadScale = 0.5, .sideColumn = 70},
         {.keyboard = keyboard, .trackpad = Rect{76, 36 + (124 - 40 / 1.45) / 2, 40, 40 / 1.45}}},
        {"side columns wider than the deck", {0, 0, 192, 166}, DeckContent::keyboardAndTrackpad, {.sideColumn = 500},
         {.keyboard = keyboard, .trackpad = Rect{96, 36 + 62, 0, 0}}},
        // The keyboard's area loses 0.065 x 180 = 11.7 on each side.
        {"side speakers", {0, 0, 192, 142}, DeckContent::keyboardAndTrackpad, {.sideSpeakers = true},
         {.keyboard = Rect{17.7, 6, 156.6, 17.4},
          .trackpad = Rect{96 - 61.44, 6 + 17.4 + 10 + (130 - 17.4 - 10 - 122.88 / 1.45) / 2, 122.88, 122.88 / 1.45},
          .speakers = {Rect{8.925, 6, 5.85, 17.4}, Rect{177.225, 6, 5.85, 17.4}}}},
        // The grille (4 high) pushes everything down to 1.6 x 6 + 4.
        {"top speaker", {0, 0, 192, 142}, DeckContent::keyboardAndTrackpad, {.topSpeaker = true},
         {.keyboard = Rect{6, 13.6, 180, 20},
          .trackpad = Rect{96 - 61.44, 43.6 + (92.4 - 122.88 / 1.45) / 2, 122.88, 122.88 / 1.45},
          .speakers = {Rect{6, 4.8, 180, 4}}}},
        {"top speaker replaces the side ones", {0, 0, 192, 142}, DeckContent::keyboardAndTrackpad,
         {.sideSpeakers = true, .topSpeaker = true},
         {.keyboard = Rect{17.7, 13.6, 156.6, 17.4},
          .trackpad = Rect{96 - 61.44, 41 + (95 - 122.88 / 1.45) / 2, 122.88, 122.88 / 1.45},
          .speakers = {Rect{17.7, 4.8, 156.6, 4}}}},
        // Inner (10, 10.5, 380, 283.5); the area loses 22.8 at the sides and 17.01 above and below.
        {"trackpad alone", {0, 0, 400, 300}, DeckContent::trackpad, {.sideSpeakers = true},
         {.trackpad = Rect{32.8, 27.51, 334.4, 249.48}}},
        {"trackball alone", {0, 0, 400, 300}, DeckContent::trackpad, {.trackball = true},
         {.trackpad = Rect{200 - 0.37 * 234.08, 152.25 - 0.37 * 234.08, 0.74 * 234.08, 0.74 * 234.08},
          .button = Rect{200 - 117.04, 152.25 - 117.04, 234.08, 234.08}}},
        {"trackball alone at most 420", {0, 0, 2000, 1000}, DeckContent::trackpad, {.trackball = true},
         {.trackpad = Rect{1000 - 0.37 * 420, 507.5 - 0.37 * 420, 0.74 * 420, 0.74 * 420},
          .button = Rect{1000 - 210, 507.5 - 210, 420, 420}}},
        {"trackpad alone with a bar", {0, 0, 400, 300}, DeckContent::trackpad, {.trackpadButton = true},
         {.trackpad = Rect{32.8, 27.51, 334.4, 249.48 / 1.24},
          .button = Rect{32.8, 27.51 + 249.48 / 1.24, 334.4, 0.24 * 249.48 / 1.24}}},
        {"pill alone with a bar", {0, 0, 400, 300}, DeckContent::trackpad,
         {.pillTrackpad = true, .trackpadButton = true},
         {.trackpad = Rect{32.8, 27.51, 334.4, 249.48 / 1.34},
          .button = Rect{200 - 0.31 * 334.4, 27.51 + 249.48 / 1.34 + 0.25 * 0.34 * 249.48 / 1.34, 0.62 * 334.4,
                         0.75 * 0.34 * 249.48 / 1.34}}},
        {"side column beside a lone trackpad", {0, 0, 400, 300}, DeckContent::trackpad, {.sideColumn = 50},
         {.trackpad = Rect{60, 27.51, 280, 249.48}}},
        {"nothing", {0, 0, 400, 300}, DeckContent::none, {.trackball = true, .topSpeaker = true}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectParts(VelLayout::deckLayout(c.deck, layout, c.content, c.style), c.expected);
    }
}

TEST(VelLayout, deckPartsIsTheLayoutWithAPlainStyle) {
    const auto& mac = KeyboardLayout::mac(KeyboardShape::ansi);
    const Rect deck{0, 250, 400, 550};
    for (bool pill : {false, true}) {
        const auto parts = VelLayout::deckParts(deck, mac, DeckContent::keyboardAndTrackpad, pill);
        const auto full = VelLayout::deckLayout(deck, mac, DeckContent::keyboardAndTrackpad, {.pillTrackpad = pill});
        // Compared exactly, without tolerance: both calls should go through the same arithmetic.
        EXPECT_EQ(parts.keyboard, full.keyboard);
        EXPECT_EQ(parts.trackpad, full.trackpad);
        // Stops before the next line reads through an empty optional.
        ASSERT_TRUE(parts.trackpad);
        EXPECT_NEAR(parts.trackpad->width / parts.trackpad->height, pill ? 2.0 : 1.45, tolerance);
    }
    // On a tall deck the laptop keyboard (15 x 6) takes the inner width and
    // becomes at most 2.25 times as wide as high.
    const auto parts = VelLayout::deckParts(deck, mac, DeckContent::keyboardAndTrackpad, false);
    // The deck starts at 250 and its top margin is 0.035 × 550 = 19.25, hence 269.25.
    expectNear(parts.keyboard, Rect{10, 269.25, 380, 380 / 2.25}, "keyboard");
}

TEST(VelLayout, viewportPixelsTruncatesAndKeepsAtLeast64) {
    // Converting a double that is not finite or doesn't fit into an integer is undefined in C++,
    // so such input needs a defined result.
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Rect rect;
        double scale;
        // Each side is treated by itself: a width that is not a number becomes 64 while the height
        // beside it still gives 200.
        VelLayout::PixelSize expected;
    };
    // Fractions are cut off, not rounded: 393.9 × 3 = 1181.7 gives 1181. Results under 64 are
    // raised, as with 10 × 3 = 30. Infinity also ends at 64, whereas a huge but finite 1e300 stops
    // at the largest 64-bit value.
    const Case cases[] = {
        {{0, 0, 10, 500}, 3, {64, 1500}},
        {{0, 0, 393.9, 21.7}, 3, {1181, 65}},
        {{0, 0, -100, 0}, 2, {64, 64}},
        {{0, 0, NAN, 100}, 2, {64, 200}},
        {{0, 0, inf, 100}, 1, {64, 100}},
        {{0, 0, 100, 100}, NAN, {64, 64}},
        {{0, 0, 1e300, 100}, 1, {std::numeric_limits<std::int64_t>::max(), 100}},
    };
    for (const auto& c : cases) EXPECT_EQ(VelLayout::viewportPixels(c.rect, c.scale), c.expected);
}

}  // namespace
