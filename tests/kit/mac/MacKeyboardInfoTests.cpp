#include "kit/mac/MacKeyboardInfo.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(MacKeyboardInfo, keyForACharacterTriesBasesThenShifts) {
    const MacKeyboardInfo us{.id = "xkb:us",
                             .name = "English (US)",
                             .caps = {{0, "a", "A"}, {18, "1", "!"}, {14, "e", "E", "\u00B4", "\u00B4"},
                                      {41, ";", ":"}, {42, "\\", "|"}, {99, "!", "a"}}};
    EXPECT_EQ(us.key("A"), (KeyStroke{0, true}));
    EXPECT_EQ(us.key("a"), (KeyStroke{0, false}));
    // A base anywhere wins over an earlier shift.
    EXPECT_EQ(us.key("!"), (KeyStroke{99, false}));
    EXPECT_EQ(us.key("|"), (KeyStroke{42, true}));
    EXPECT_FALSE(us.key("é"));
    EXPECT_FALSE(us.key("\u00B4"));  // Option captions are not looked at
    EXPECT_FALSE(us.key(""));

    const MacKeyboardInfo french{.caps = {{19, "\u00E9", "2"}}};
    EXPECT_EQ(french.key("e\u0301"), (KeyStroke{19, false}));
}

TEST(MacKeyboardInfo, korean2SetHasTheTwentySixLetterKeys) {
    const auto& table = MacKeyboardInfo::korean2Set();
    EXPECT_EQ(table.size(), 26u);
    EXPECT_EQ(table.at(12), (std::pair<std::string, std::string>{"ㅂ", "ㅃ"}));
    EXPECT_EQ(table.at(35), (std::pair<std::string, std::string>{"ㅔ", "ㅖ"}));
    EXPECT_EQ(table.at(3), (std::pair<std::string, std::string>{"ㄹ", "ㄹ"}));
    EXPECT_FALSE(table.contains(18));
}

TEST(KeyboardShape, showingPrefersTheChoiceThenTheMac) {
    const MacKeyboardInfo iso{.shape = KeyboardShape::iso};
    const MacKeyboardInfo unknown{};
    EXPECT_EQ(keyboardShapeShowing(std::nullopt, std::nullopt), KeyboardShape::ansi);
    EXPECT_EQ(keyboardShapeShowing(KeyboardShape::jis, iso), KeyboardShape::jis);
    EXPECT_EQ(keyboardShapeShowing(std::nullopt, iso), KeyboardShape::iso);
    EXPECT_EQ(keyboardShapeShowing(std::nullopt, unknown), KeyboardShape::ansi);
}

}  // namespace
}  // namespace vel
