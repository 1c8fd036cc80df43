#include "platform/keyboard/XkbKeyCaps.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vel {
namespace {

using Cap = MacKeyboardInfo::Cap;

// A keymap compiled from the installed keyboard configuration, as an X
// server would compile it.
XkbKeymapPtr keymapOf(const char* layouts, const char* variants = "") {
    static XkbContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const xkb_rule_names names{"evdev", "pc105", layouts, variants, ""};
    return XkbKeymapPtr(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

std::map<std::uint16_t, Cap> byCode(const std::vector<Cap>& caps) {
    std::map<std::uint16_t, Cap> out;
    for (const auto& cap : caps) out.emplace(cap.code, cap);
    return out;
}

TEST(XkbKeyCaps, theKeysAskedForAreTheCharacterKeysOfTheThreeShapes) {
    const auto& codes = inputSourceKeyCodes();
    ASSERT_EQ(codes.size(), 50u);
    EXPECT_EQ(std::vector<std::uint16_t>(codes.begin(), codes.begin() + 3), (std::vector<std::uint16_t>{50, 18, 19}));
    EXPECT_EQ(std::vector<std::uint16_t>(codes.end() - 4, codes.end()), (std::vector<std::uint16_t>{44, 10, 93, 94}));
}

TEST(XkbKeyCaps, captionsOfEachGroupThroughThePositionTrueTable) {
    const auto keymap = keymapOf("us,de");
    ASSERT_TRUE(keymap);
    const auto us = byCode(xkbKeyCaps(keymap.get(), 0, KeyboardShape::ansi));
    const auto de = byCode(xkbKeyCaps(keymap.get(), 1, KeyboardShape::ansi));

    struct Case {
        const std::map<std::uint16_t, Cap>* group;
        Cap expected;
    };
    const Case cases[] = {
        // U.S.: the right Option key is plain Alt, so no Option characters.
        {&us, {0, "a", "A"}},
        {&us, {50, "`", "~"}},
        {&us, {18, "1", "!"}},
        {&us, {39, "'", "\""}},
        // German: Y and Z swap; AltGr is the Option level; dead keys show
        // their marks; on an ANSI host 50 is the key left of 1.
        {&de, {6, "y", "Y", "»", "›"}},
        {&de, {16, "z", "Z", "←", "¥"}},
        {&de, {12, "q", "Q", "@", "Ω"}},
        {&de, {50, "^", "°", "′", "″"}},
        {&de, {24, "\u00B4", "`", "\u00B8", "\u02DB"}},
        {&de, {27, "ß", "?", "\\", "¿"}},
    };
    for (const auto& c : cases) {
        const auto found = c.group->find(c.expected.code);
        ASSERT_NE(found, c.group->end()) << c.expected.code;
        EXPECT_EQ(found->second.base, c.expected.base) << c.expected.code;
        EXPECT_EQ(found->second.shift, c.expected.shift) << c.expected.code;
        EXPECT_EQ(found->second.option, c.expected.option) << c.expected.code;
        EXPECT_EQ(found->second.optionShift, c.expected.optionShift) << c.expected.code;
    }
    // Keys come in the order asked for, each once.
    std::vector<std::uint16_t> order;
    for (const auto& cap : xkbKeyCaps(keymap.get(), 0, KeyboardShape::ansi)) order.push_back(cap.code);
    std::vector<std::uint16_t> expected;
    for (auto code : inputSourceKeyCodes())
        if (us.contains(code)) expected.push_back(code);
    EXPECT_EQ(order, expected);
    EXPECT_GE(order.size(), 47u);
}

TEST(XkbKeyCaps, theIsoPairFollowsTheShape) {
    const auto keymap = keymapOf("de");
    const auto ansi = byCode(xkbKeyCaps(keymap.get(), 0, KeyboardShape::ansi));
    const auto iso = byCode(xkbKeyCaps(keymap.get(), 0, KeyboardShape::iso));
    EXPECT_EQ(ansi.at(50).base, "^");
    EXPECT_EQ(ansi.at(10).base, "<");
    EXPECT_EQ(iso.at(10).base, "^");
    EXPECT_EQ(iso.at(50).base, "<");
    EXPECT_EQ(iso.at(50).option, "|");
}

TEST(XkbKeyCaps, deadKeyMarksAndTheKorean2SetRule) {
    EXPECT_EQ(deadKeyMark(XKB_KEY_dead_circumflex), "^");
    EXPECT_EQ(deadKeyMark(XKB_KEY_dead_acute), "\u00B4");
    EXPECT_EQ(deadKeyMark(XKB_KEY_dead_diaeresis), "\u00A8");
    EXPECT_EQ(deadKeyMark(XKB_KEY_a), std::nullopt);

    // With dead keys off in the variant, the same key types the mark itself.
    const auto plain = byCode(xkbKeyCaps(keymapOf("de", "nodeadkeys").get(), 0, KeyboardShape::iso));
    EXPECT_EQ(plain.at(10).base, "^");

    auto caps = xkbKeyCaps(keymapOf("us").get(), 0, KeyboardShape::ansi);
    applyKorean2Set(caps);
    const auto korean = byCode(caps);
    EXPECT_EQ(korean.at(12), (Cap{12, "ㅂ", "ㅃ"}));
    EXPECT_EQ(korean.at(18), (Cap{18, "1", "!"}));
}

}  // namespace
}  // namespace vel
