#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

std::vector<std::pair<std::uint16_t, bool>> keys(const std::vector<InputEvent>& events) {
    std::vector<std::pair<std::uint16_t, bool>> out;
    for (const auto& e : events) {
        auto key = std::get<InputEvent::Key>(e.value);
        out.emplace_back(key.code, key.down);
    }
    return out;
}

TEST(MacKeyCode, chordsPressModifiersInOrderAndReleaseThemInReverse) {
    using K = std::vector<std::pair<std::uint16_t, bool>>;
    EXPECT_EQ(keys(keyChord({}, MacKeyCode::a)), (K{{0, true}, {0, false}}));
    EXPECT_EQ(keys(keyChord({MacKeyCode::control, MacKeyCode::command}, MacKeyCode::q)),
              (K{{59, true}, {55, true}, {12, true}, {12, false}, {55, false}, {59, false}}));
}

TEST(MacKeyCode, keySets) {
    for (std::uint16_t code = 54; code <= 63; ++code) EXPECT_TRUE(MacKeyCode::isModifier(code)) << code;
    EXPECT_FALSE(MacKeyCode::isModifier(MacKeyCode::escape));
    EXPECT_FALSE(MacKeyCode::isModifier(64));
    EXPECT_TRUE(MacKeyCode::isNavigation(MacKeyCode::home));
    EXPECT_FALSE(MacKeyCode::isArrow(MacKeyCode::home));
    for (auto arrow : MacKeyCode::arrows) EXPECT_TRUE(MacKeyCode::isNavigation(arrow));
    EXPECT_EQ(MacKeyCode::functionKeys,
              (std::array<std::uint16_t, 12>{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111}));
}

}  // namespace
}  // namespace vel
