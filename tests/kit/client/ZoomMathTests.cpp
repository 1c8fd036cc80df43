/*
 * Checks how ZoomMath places a picture in a view, how much of it stays visible, when it suggests a
 * scale that fills the view, and which detail step a scale maps to. Most expectations are exact,
 * so the inputs give results that come out evenly. Zero, negative and NaN sizes must take fixed
 * fallbacks.
 */
#include "kit/client/ZoomMath.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace vel {
// GoogleTest looks for PrintTo in the namespace of the argument's type, so this has to stay in
// vel.
void PrintTo(const Rect& r, std::ostream* out) {
    *out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
void PrintTo(const Size& s, std::ostream* out) {
    *out << "(" << s.width << ", " << s.height << ")";
}
}  // namespace vel

using namespace vel;

namespace {

constexpr double nan = NAN;
const Size wide{1600, 1000}, square{400, 400};

TEST(ZoomMath, placesThePictureFittedAndMagnified) {
    // The tighter side decides: min(400/1600, 400/1000) is 0.25, giving 400 x 250 with (400 - 250)
    // / 2 = 75 above.
    EXPECT_EQ(ZoomMath::fitRect(wide, square), (Rect{0, 75, 400, 250}));
    EXPECT_EQ(ZoomMath::fitRect({1000, 1600}, square), (Rect{75, 0, 250, 400}));
    EXPECT_EQ(ZoomMath::streamRect(wide, square, 2, {0.5, 0.5}), (Rect{-200, -50, 800, 500}));
    // Centring on the corner would start the picture at 200, 200; it is held at 0 so that no gap
    // shows.
    EXPECT_EQ(ZoomMath::streamRect(wide, square, 2, {0, 0}), (Rect{0, 0, 800, 500}));
    EXPECT_EQ(ZoomMath::streamRect(wide, square, 2, {1, 1}), (Rect{-400, -100, 800, 500}));
    for (Point centre : {Point{0, 0}, Point{1, 1}, Point{0.2, 0.9}})
        EXPECT_EQ(ZoomMath::streamRect(wide, square, 1, centre), (Rect{0, 75, 400, 250}));
    // At 1.4 the height (350) still fits: that axis stays centred while x follows the centre.
    EXPECT_EQ(ZoomMath::streamRect(wide, square, 1.4, {0, 0}), (Rect{0, 25, 560, 350}));
    // The view's share of the magnified picture: 400/800 and 400/500. A share above 1 is capped,
    // as the next check shows.
    EXPECT_EQ(ZoomMath::visible(wide, square, 2), (Size{0.5, 0.8}));
    EXPECT_EQ(ZoomMath::visible(wide, square, 1), (Size{1, 1}));
}

TEST(ZoomMath, emptyAndNotANumberSizesTakeTheFallbacks) {
    const Rect whole{0, 0, 0, 300};
    EXPECT_EQ(ZoomMath::fitRect(wide, {0, 300}), whole);
    EXPECT_EQ(ZoomMath::fitRect({0, 1000}, {400, 300}), (Rect{0, 0, 400, 300}));
    EXPECT_EQ(ZoomMath::fitRect({-5, 1000}, {400, 300}), (Rect{0, 0, 400, 300}));
    EXPECT_EQ(ZoomMath::fitRect({nan, 1000}, {400, 300}), (Rect{0, 0, 400, 300}));
    // NaN never equals itself, so a whole Rect can't be compared here.
    const auto nanView = ZoomMath::fitRect(wide, {nan, 300});
    EXPECT_EQ(nanView.x, 0);
    EXPECT_TRUE(std::isnan(nanView.width));
    EXPECT_EQ(ZoomMath::visible(wide, {0, 300}, 2), (Size{1, 1}));
    EXPECT_EQ(ZoomMath::visible({nan, nan}, {nan, nan}, 2), (Size{1, 1}));
    EXPECT_EQ(ZoomMath::streamRect({0, 0}, square, 2, {0.5, 0.5}), (Rect{-200, -200, 800, 800}));
    EXPECT_FALSE(ZoomMath::fillScale({0, 1000}, {400, 800}));
    EXPECT_FALSE(ZoomMath::fillScale({nan, 1000}, {400, 800}));
    EXPECT_FALSE(ZoomMath::fillScale({3000, 1000}, {0, 800}));
    EXPECT_FALSE(ZoomMath::fillScale({3000, 1000}, {nan, 800}));
}

TEST(ZoomMath, fillScaleOnlyForUnusualShapes) {
    struct Case {
        Size stream, view;
        std::optional<double> expected;
    };
    // Here k is how far the fitted picture must grow to fill the view: 3000 x 1000 fits 400 wide
    // and 133.3 high, and 800/133.3 is 6, capped at 4. The 1.6 picture has a k of 3.2 and is
    // turned down for its shape alone.
    const Case cases[] = {
        {{3000, 1000}, {400, 800}, 4.0},         // k = 6, capped
        {{1600, 1000}, {400, 800}, std::nullopt},  // aspect 1.6
        {{2200, 1000}, {2200, 1100}, std::nullopt},  // k = 1.1
        {{3000, 1000}, {600, 400}, 2.0},           // fitted 600 x 200
        {{790, 1000}, {1000, 1000}, std::nullopt},  // tall, but k = 1.27 is not above 1.3
        {{500, 1000}, {1000, 1000}, 2.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoomMath::fillScale(c.stream, c.view), c.expected) << c.stream.width << "x" << c.stream.height;
}

TEST(ZoomMath, detailKeepsAStepUntilPassedByMoreThanATolerance) {
    // 1.04 is close enough to stay at 1, while 1.06 moves up to 1.5. Scales outside the range take
    // the nearest end, and NaN takes the top step, 4.
    const std::pair<double, double> cases[] = {{1.04, 1.0}, {1.06, 1.5}, {1.55, 1.5}, {2.5, 3.0}, {5, 4.0},
                                               {0.5, 1.0}, {4.0, 4.0}, {nan, 4.0}, {2.0, 2.0}};
    for (const auto& [scale, step] : cases) EXPECT_EQ(ZoomMath::detail(scale), step) << scale;
}

}  // namespace
