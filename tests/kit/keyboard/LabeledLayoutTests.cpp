/*
 * Checks how a layout takes its captions from a description of the user's keyboard. Each test
 * builds such a description from a few caps, applies it to a built-in layout with labeled(), and
 * finds keys again by key code. labeled() returns a new layout and leaves the shared built-in one
 * as it was, which is why the two can be compared afterwards. The caption rules are tried one cap
 * at a time; a second test covers what must stay unchanged.
 */
#include "kit/keyboard/KeyboardLayout.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

using Cap = MacKeyboardInfo::Cap;

// The number of sources matters only to the space bar, which stays blank with one source and shows
// the keyboard's name with two.
MacKeyboardInfo infoWith(std::vector<Cap> caps, std::size_t sourceCount = 1) {
    MacKeyboardInfo info{.id = "xkb:test", .name = "Test", .caps = std::move(caps)};
    for (std::size_t i = 0; i < sourceCount; ++i) info.sources.push_back({"xkb:s" + std::to_string(i), "S"});
    return info;
}

// The result refers into the given layout, so that layout must outlive it. Keys without a code
// never match, and a code that is not found throws instead of returning a wrong key.
const KeySpec& keyWithCode(const KeyboardLayout& layout, std::uint16_t code) {
    for (const auto& key : layout.keys)
        if (key.keyCode() == code) return key;
    throw std::logic_error("no key with that code");
}

struct Captions {
    std::string label;
    std::optional<std::string> shiftLabel;
    bool operator==(const Captions&) const = default;
};

// The captions are returned as copies because the labelled layout is gone when this function ends.
Captions captionsOf(const Cap& cap, bool option) {
    const auto layout = KeyboardLayout::usMac().labeled(infoWith({cap}), option);
    const auto& key = keyWithCode(layout, cap.code);
    return {key.label, key.shiftLabel};
}

// Lets a failed comparison print both captions, and tell a missing shift caption from an empty
// one.
std::ostream& operator<<(std::ostream& out, const Captions& c) {
    return out << "'" << c.label << "' / " << (c.shiftLabel ? "'" + *c.shiftLabel + "'" : "none");
}

TEST(LabeledLayout, captionsFromTheCaps) {
    struct Case {
        Cap cap;
        bool option;
        Captions expected;
    };
    // Code 18 is the "1" key, so "1" and "!" are what an unusable base falls back to. With é, the
    // shift equals the base's capital, so only the capital shows, even if the base is written as
    // two scalars. ß keeps both captions because its capital is SS, not ẞ. In option mode a
    // missing option character leaves the caption blank; it does not fall back to the base.
    const Case cases[] = {
        // A letter shows its capital only; other keys base and shift.
        {{12, "a", "A"}, false, {"A", std::nullopt}},
        {{18, "&", "1"}, false, {"&", "1"}},
        {{50, "<", "<"}, false, {"<", std::nullopt}},
        // Case mapping and equality are Unicode's.
        {{12, "é", "É"}, false, {"É", std::nullopt}},
        {{12, "e\u0301", "\u00C9"}, false, {"\u00C9", std::nullopt}},
        {{12, "ß", "ẞ"}, false, {"ß", "ẞ"}},
        {{12, "ß", "SS"}, false, {"ß", std::nullopt}},
        // An unusable shift shows the base only.
        {{18, "1", "\x01"}, false, {"1", std::nullopt}},
        {{18, "1", " "}, false, {"1", std::nullopt}},
        {{18, "1", ""}, false, {"1", std::nullopt}},
        // An unusable base keeps the built-in captions, in both modes.
        {{18, " ", "!"}, false, {"1", "!"}},
        {{18, "\n", "!"}, false, {"1", "!"}},
        {{18, "\x7f", "!"}, false, {"1", "!"}},
        {{18, "``", "~"}, false, {"1", "!"}},
        {{18, "", "!"}, false, {"1", "!"}},
        {{18, " ", "!", "¡", "⁄"}, true, {"1", "!"}},
        // One character may be several scalars.
        {{18, "👍🏽", "🇫🇷"}, false, {"👍🏽", "🇫🇷"}},
        // Option mode.
        {{18, "1", "!", "¡", "⁄"}, true, {"¡", "⁄"}},
        {{18, "1", "!"}, true, {"", std::nullopt}},
        {{18, "1", "!", std::nullopt, "⁄"}, true, {"", "⁄"}},
        {{18, "1", "!", "¡", "¡"}, true, {"¡", std::nullopt}},
        {{18, "1", "!", "\t", " "}, true, {"", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(captionsOf(c.cap, c.option), c.expected) << c.cap.base;
}

TEST(LabeledLayout, onlyCharacterKeysChangeAndTheSpaceBarNamesTheSource) {
    const auto& us = KeyboardLayout::usMac();
    EXPECT_EQ(us.labeled(std::nullopt, false), us);
    EXPECT_EQ(us.labeled(std::nullopt, true), us);

    // Caps for keys that are not plain character keys change nothing.
    std::vector<Cap> caps;
    for (std::uint16_t code : {MacKeyCode::returnKey, MacKeyCode::tab, MacKeyCode::space, MacKeyCode::escape,
                               MacKeyCode::leftArrow, MacKeyCode::shift, MacKeyCode::f1, MacKeyCode::deleteKey})
        caps.push_back({code, "x", "X", "y", "Y"});
    // The info has a single source, so the space bar stays blank too and the whole layout can be
    // compared for equality.
    for (bool option : {false, true}) EXPECT_EQ(us.labeled(infoWith(caps), option), us);

    const auto space = [](const KeyboardLayout& l) { return keyWithCode(l, MacKeyCode::space).label; };
    EXPECT_EQ(space(us.labeled(infoWith({}, 1), false)), "");
    EXPECT_EQ(space(us.labeled(infoWith({}, 2), false)), "Test");
    EXPECT_EQ(space(KeyboardLayout::jisMac().labeled(infoWith({}, 2), true)), "Test");

    // The first cap of a code wins; the rest of each key stays.
    auto labeled = us.labeled(infoWith({{0, "q", "Q"}, {0, "z", "Z"}}), false);
    const auto& a = keyWithCode(labeled, 0);
    EXPECT_EQ(a.label, "Q");
    // Putting the old label back into a copy and comparing the whole key proves that the label was
    // the only thing changed.
    auto unchanged = a;
    unchanged.label = "A";
    EXPECT_EQ(unchanged, keyWithCode(us, 0));
    EXPECT_EQ(labeled.name, us.name);
    EXPECT_EQ(labeled.shape, us.shape);
}

}  // namespace
}  // namespace vel
