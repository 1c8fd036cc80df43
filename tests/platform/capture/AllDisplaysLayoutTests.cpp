/*
 * Checks how several displays are fitted into one picture: its size and scale, the size of each
 * part and where each part starts. The input is plain data, bounds in points with an optional
 * pixel width, so no display is needed.
 */
#include "platform/capture/AllDisplaysLayout.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

// A 1512 × 982 point display at backing scale 2 on the left, a 1920 × 1080
// one at scale 1 on its right.
const std::vector<LaidOutDisplay> laptopAndMonitor{{{0, 0, 1512, 982}, 3024}, {{1512, 0, 1920, 1080}, 1920}};

TEST(AllDisplaysLayout, SizesThePictureAndItsParts) {
    struct Case {
        const char* name;
        std::vector<LaidOutDisplay> displays;
        Size maxPixels;
        Size output;
        std::vector<Size> parts;
    };
    // Both displays together span 3432 × 1080 points. A width of 2556 gives the scale 2556 / 3432
    // = 0.7448, and the height 1080 becomes 804. The laptop's 982 becomes 731.4 and is expected as
    // 730, since sides are even. The two dummies stay at 2560 although 3840 is allowed: nothing is
    // enlarged beyond its own pixels.
    const std::vector<Case> cases{
        {"bounded by the request", laptopAndMonitor, {2556, 1179}, {2556, 804}, {{1126, 730}, {1430, 804}}},
        {"the 3840 limit binds", laptopAndMonitor, {10000, 10000}, {3840, 1208}, {{1692, 1098}, {2148, 1208}}},
        {"two dummies side by side at scale 1", {{{0, 0, 1280, 800}, 1280}, {{1280, 0, 1280, 800}, 1280}},
         {3840, 2160}, {2560, 800}, {{1280, 800}, {1280, 800}}},
        {"no pixel width counts as scale 2", {{{0, 0, 800, 600}, std::nullopt}}, {4000, 4000}, {1600, 1200},
         {{1600, 1200}}},
    };
    for (const auto& c : cases) {
        const auto layout = layoutAllDisplays(c.displays, c.maxPixels);
        EXPECT_EQ(layout.outputSize, c.output) << c.name;
        EXPECT_EQ(layout.partSizes, c.parts) << c.name;
    }
    const auto first = layoutAllDisplays(laptopAndMonitor, {2556, 1179});
    EXPECT_NEAR(first.outputScale, 2556.0 / 3432.0, 1e-9);
    EXPECT_EQ(first.displayBounds, (Rect{0, 0, 3432, 1080}));
}

TEST(AllDisplaysLayout, PlacesDisplaysLeftOfOrAboveTheMainOne) {
    // The second display sits above and to the left, at negative coordinates.
    const auto layout = layoutAllDisplays({{{0, 0, 1000, 500}, 1000}, {{-400, -300, 400, 300}, 400}}, {1400, 800});
    // The bounds run from (-400, -300) to (1000, 500), which makes 1400 × 800. Origins are
    // measured from that corner, so the main display starts at 0 + 400, 0 + 300.
    EXPECT_EQ(layout.displayBounds, (Rect{-400, -300, 1400, 800}));
    EXPECT_EQ(layout.outputScale, 1);
    EXPECT_EQ(layout.origin({0, 0, 1000, 500}), (Point{400, 300}));
    EXPECT_EQ(layout.origin({-400, -300, 400, 300}), (Point{0, 0}));
}

}  // namespace
}  // namespace vel
