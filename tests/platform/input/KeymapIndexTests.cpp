#include "platform/input/KeymapIndex.hpp"
#include "platform/keyboard/XkbHandles.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

XkbKeymapPtr compile(const char* layouts) {
    XkbContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const xkb_rule_names names{"evdev", "pc105", layouts, "", ""};
    return XkbKeymapPtr(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

using Press = KeymapIndex::Press;

TEST(KeymapIndexTest, findsWhatTheGroupTypesAloneOrWithShiftOnly) {
    const auto keymap = compile("us,de");
    ASSERT_TRUE(keymap);
    const KeymapIndex us(keymap.get(), 0, {});
    const KeymapIndex de(keymap.get(), 1, {});
    EXPECT_EQ(us.find(XKB_KEY_a), (Press{38, false}));
    EXPECT_EQ(us.find(XKB_KEY_A), (Press{38, true}));
    EXPECT_EQ(us.find(XKB_KEY_at), (Press{11, true}));
    EXPECT_EQ(us.find(XKB_KEY_z), (Press{52, false}));
    EXPECT_FALSE(us.find(XKB_KEY_udiaeresis));
    // German: Z and Y swap places, ü has a key, @ needs AltGr.
    EXPECT_EQ(de.find(XKB_KEY_z), (Press{29, false}));
    EXPECT_EQ(de.find(XKB_KEY_udiaeresis), (Press{34, false}));
    EXPECT_FALSE(de.find(XKB_KEY_at));
    EXPECT_FALSE(de.find(XKB_KEY_EuroSign));
    // A digit is the main row's, not the keypad's (which Num Lock decides).
    EXPECT_EQ(us.find(XKB_KEY_1), (Press{10, false}));
    EXPECT_FALSE(us.find(XKB_KEY_KP_1));
    // Media keys sit on keys of their own.
    EXPECT_EQ(us.find(0x1008FF13), (Press{123, false}));
    // Excluded keys are not offered.
    EXPECT_FALSE(KeymapIndex(keymap.get(), 0, {38}).find(XKB_KEY_a));
}

TEST(KeymapIndexTest, listsTheKeycodesWithoutSymbols) {
    const auto keymap = compile("us");
    ASSERT_TRUE(keymap);
    const auto empty = KeymapIndex::emptyKeycodes(keymap.get());
    EXPECT_FALSE(empty.empty());
    EXPECT_FALSE(empty.count(38));
    for (auto key : empty) {
        const xkb_keysym_t* syms = nullptr;
        EXPECT_EQ(xkb_keymap_key_get_syms_by_level(keymap.get(), key, 0, 0, &syms), 0) << int(key);
    }
}

}  // namespace
}  // namespace vel
