#include "kit/mac/MenuBarRoom.hpp"

#include <gtest/gtest.h>

using namespace vel;
using Hidden = MenuBarRoom::Hidden;

TEST(MenuBarRoom, HiddenOffScreenOrBehindTheHousing) {
    const Rect screen{0, 0, 1512, 982};
    const Rect right{820, 950, 692, 32};  // the menu bar right of the housing
    struct Case {
        const char* name;
        std::optional<Rect> icon;
        std::optional<Rect> notchScreen;
        std::optional<Rect> notchRight;
        std::optional<Hidden> hidden;
    };
    const std::vector<Case> cases = {
        {"no frame", std::nullopt, std::nullopt, std::nullopt, Hidden::offScreen},
        {"zero width", Rect{100, 950, 0, 24}, std::nullopt, std::nullopt, Hidden::offScreen},
        {"zero height", Rect{100, 950, 24, 0}, std::nullopt, std::nullopt, Hidden::offScreen},
        {"less than half on screen", Rect{1501, 950, 24, 24}, std::nullopt, std::nullopt, Hidden::offScreen},
        {"exactly half on screen", Rect{1500, 950, 24, 24}, std::nullopt, std::nullopt, std::nullopt},
        {"on screen, no housing", Rect{1000, 955, 24, 24}, std::nullopt, std::nullopt, std::nullopt},
        {"left of the housing's right area", Rect{700, 955, 24, 24}, screen, right, Hidden::behindNotch},
        {"in the right area", Rect{900, 955, 24, 24}, screen, right, std::nullopt},
        {"housing without a right area", Rect{700, 955, 24, 24}, screen, Rect{820, 950, 0, 32}, std::nullopt},
        {"centre off the housing's screen", Rect{700, 955, 24, 24}, Rect{2000, 0, 1512, 982}, right, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MenuBarRoom::hidden(c.icon, c.notchScreen, c.notchRight, {screen}), c.hidden) << c.name;
    }
    EXPECT_EQ(MenuBarRoom::hidden(Rect{100, 950, 24, 24}, std::nullopt, std::nullopt, {}), Hidden::offScreen)
        << "no screens at all";
}
