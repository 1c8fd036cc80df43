/*
 * Pins down where the icon's frame is taken to be when there are several screens. It stays on its
 * own screen unless the pointer is in the panel strip of another one, and then the matching frame
 * on that screen is returned. The vertical flip between coordinate systems is checked on its own.
 */
#include "host/shell/MenuPlacement.hpp"

#include <gtest/gtest.h>

using namespace vel;

TEST(MenuPlacement, MovesTheIconOnlyToAnotherScreensPanelUnderThePointer) {
    // Two screens side by side, y up; the icon sits in the first one's panel.
    const Rect left{0, 0, 1920, 1080};
    const Rect right{1920, 0, 1280, 1080};
    const Rect icon{1896, 1056, 24, 24};
    const std::vector<Rect> screens{left, right};
    const MenuPlacement::Result same{icon, left};
    // The distance to the right edge is kept: 1920 - 1896 = 24, and 3200 - 24 = 3176.
    const MenuPlacement::Result onRight{{3176, 1056, 24, 24}, right};
    struct Case {
        const char* what;
        std::optional<Point> pointer;
        MenuPlacement::Result expected;
    };
    // Both ends of the strip count as inside: y 1080 and y 1052 match, 1051.5 does not.
    const Case cases[] = {
        {"no pointer", std::nullopt, same},
        {"pointer on the icon's own screen", Point{100, 1070}, same},
        {"pointer on the other screen within 4 of the icon", Point{1923, 1060}, same},
        {"pointer in the other screen's panel", Point{2500, 1070}, onRight},
        {"pointer exactly on the other screen's top edge", Point{2500, 1080}, onRight},
        {"pointer lower than the other screen's panel", Point{2500, 900}, same},
        {"pointer on no screen", Point{5000, 5000}, same},
        {"pointer at the bottom of the panel strip", Point{2500, 1052}, onRight},
        {"pointer just under the strip", Point{2500, 1051.5}, same},
    };
    for (const auto& c : cases) {
        const auto result = MenuPlacement::icon(icon, left, c.pointer, screens);
        EXPECT_EQ(result, c.expected) << c.what << ": got " << result.icon.x << "," << result.icon.y;
    }
}

TEST(MenuPlacement, FlippingTwiceGivesTheSameRectangle) {
    const Rect r{10, 20, 30, 40};
    // The far edge is what gets mirrored: 1080 - (20 + 40) = 1020.
    EXPECT_EQ(flippedVertically(r, 1080), (Rect{10, 1020, 30, 40}));
    EXPECT_EQ(flippedVertically(flippedVertically(r, 1080), 1080), r);
}
