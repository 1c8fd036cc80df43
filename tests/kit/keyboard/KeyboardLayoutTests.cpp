/*
 * Checks the built-in keyboards both as geometry and as data: that the keys tile the board, what
 * particular keys carry, and which key a point hits. The layouts are shared objects, one for each
 * shape, so the tests hold them by reference. The tiling test cuts the board with horizontal lines
 * and follows the key spans from left to right. The other tests find keys by point, by label or by
 * position in the list, which works because a key's id equals its index.
 */
#include "kit/keyboard/KeyboardLayout.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vel {
namespace {

// Keys may have fractional widths, so edges that meet can differ by a rounding error.
constexpr double tolerance = 1e-9;

// The part of row band `y` that a key covers: its rect, less a cutout on its
// left edge that spans the band.
std::pair<double, double> xSpan(const KeySpec& key, double y) {
    double minX = key.rect.minX();
    // The band is half-open, so a line exactly on the cutout's lower edge sees the full key again.
    // Only a cutout that starts at the key's own left edge counts, since a single span could not
    // describe a hole further in.
    if (key.cutout && key.cutout->minY() <= y && y < key.cutout->maxY() && key.cutout->minX() == minX)
        minX = key.cutout->maxX();
    return {minX, key.rect.maxX()};
}

// The keys crossing the line at height y cover 0 ... 15 without gaps or
// overlaps.
void expectLineCovered(const KeyboardLayout& layout, double y) {
    std::vector<std::pair<double, double>> spans;
    for (const auto& key : layout.keys)
        if (key.rect.minY() <= y && y < key.rect.maxY()) spans.push_back(xSpan(key, y));
    // Once sorted by left edge, neighbours on the board are neighbours in the list, whatever order
    // the layout keeps. Each span must then start where the one before ended: further right would
    // be a gap, further left an overlap.
    std::sort(spans.begin(), spans.end());
    // Stops before front() and back() are used on an empty list, which would be undefined. It
    // leaves only this helper, and the calling test goes on.
    ASSERT_FALSE(spans.empty());
    EXPECT_NEAR(spans.front().first, 0, tolerance) << "y " << y;
    for (std::size_t i = 1; i < spans.size(); ++i)
        EXPECT_NEAR(spans[i].first, spans[i - 1].second, tolerance) << "y " << y << " at x " << spans[i].first;
    EXPECT_NEAR(spans.back().second, 15, tolerance) << "y " << y;
}

TEST(KeyboardLayout, eachShapeHasItsKeysWithIdsAsPositions) {
    const std::pair<KeyboardShape, std::pair<std::size_t, const char*>> shapes[] = {
        {KeyboardShape::ansi, {78, "U.S."}}, {KeyboardShape::iso, {79, "ISO"}}, {KeyboardShape::jis, {80, "JIS"}}};
    for (const auto& [shape, expected] : shapes) {
        const auto& layout = KeyboardLayout::mac(shape);
        EXPECT_EQ(layout.keys.size(), expected.first);
        EXPECT_EQ(layout.name, expected.second);
        EXPECT_EQ(layout.shape, shape);
        EXPECT_EQ(layout.width, 15);
        EXPECT_EQ(layout.height, 6);
        for (std::size_t i = 0; i < layout.keys.size(); ++i) EXPECT_EQ(layout.keys[i].id, static_cast<std::int64_t>(i));
        std::vector<std::uint16_t> last;
        // The list must end with the arrows in the order left, up, down, right. Each needs a key
        // code, since the optional is read without a check.
        for (auto it = layout.keys.end() - 4; it != layout.keys.end(); ++it) last.push_back(*it->keyCode());
        EXPECT_EQ(last, (std::vector<std::uint16_t>{123, 126, 125, 124}));
        // Built once and shared; a fresh build is equal.
        EXPECT_EQ(&KeyboardLayout::mac(shape), &layout);
        EXPECT_EQ(KeyboardLayout::macBook(shape), layout);
    }
    EXPECT_EQ(&KeyboardLayout::usMac(), &KeyboardLayout::mac(KeyboardShape::ansi));
    EXPECT_EQ(&KeyboardLayout::jisMac(), &KeyboardLayout::mac(KeyboardShape::jis));
}

TEST(KeyboardLayout, everyRowIsCoveredWithoutGapsOrOverlaps) {
    for (auto shape : allCases<KeyboardShape>()) {
        SCOPED_TRACE(rawValue(shape));
        const auto& layout = KeyboardLayout::mac(shape);
        // Two lines are needed for each row because the up arrow is only half a unit high. The
        // lower line can run through all six rows, but the upper one must leave out the last,
        // where the corners beside the up arrow are empty.
        for (int row = 0; row < 6; ++row) expectLineCovered(layout, row + 0.75);
        for (int row = 0; row < 5; ++row) expectLineCovered(layout, row + 0.25);
        // Above the left and right arrows are empty corners; the up arrow
        // sits between them.
        const auto up = layout.key({13.5, 5.25});
        ASSERT_TRUE(up);
        EXPECT_EQ(up->keyCode(), MacKeyCode::upArrow);
        EXPECT_EQ(up->rect, (Rect{13, 5, 1, 0.5}));
    }
}

TEST(KeyboardLayout, keysOfTheShapesWhereTheyDiffer) {
    struct Case {
        KeyboardShape shape;
        Point at;
        const char* label;
        std::optional<std::string> shiftLabel;
        std::uint16_t code;
        KeySpec::Style style;
    };
    // Points are in key units with the function row at y 0 to 1, so {0.5, 1.5} is the first key of
    // the number row. That place alone tells the shapes apart: code 50 on ANSI, 10 on ISO, 18 on
    // JIS. ISO moves code 50 down to the row of the shift keys, and JIS has its backquote as the
    // shifted "@".
    const Case cases[] = {
        {KeyboardShape::ansi, {0.5, 1.5}, "`", "~", 50, KeySpec::Style::character},
        {KeyboardShape::iso, {0.5, 1.5}, "§", "±", 10, KeySpec::Style::character},
        {KeyboardShape::iso, {1.5, 4.5}, "`", "~", 50, KeySpec::Style::character},
        {KeyboardShape::jis, {0.5, 1.5}, "1", "!", 18, KeySpec::Style::character},
        {KeyboardShape::jis, {12.5, 1.5}, "¥", "|", 93, KeySpec::Style::character},
        {KeyboardShape::jis, {11.6, 2.5}, "@", "`", 33, KeySpec::Style::character},
        {KeyboardShape::jis, {12.5, 4.5}, "_", std::nullopt, 94, KeySpec::Style::character},
        {KeyboardShape::jis, {4.5, 5.5}, "英数", std::nullopt, 102, KeySpec::Style::modifier},
        {KeyboardShape::jis, {9.5, 5.5}, "かな", std::nullopt, 104, KeySpec::Style::modifier},
        {KeyboardShape::jis, {11.5, 5.5}, "command", std::nullopt, 54, KeySpec::Style::modifier},
        {KeyboardShape::ansi, {11.5, 5.5}, "option", std::nullopt, 61, KeySpec::Style::modifier},
        {KeyboardShape::ansi, {14, 2.5}, "\\", "|", 42, KeySpec::Style::character},
        {KeyboardShape::ansi, {2, 3.5}, "A", std::nullopt, 0, KeySpec::Style::character},
        {KeyboardShape::ansi, {14, 3.5}, "return", std::nullopt, 36, KeySpec::Style::modifier},
        {KeyboardShape::iso, {14, 2.5}, "return", std::nullopt, 36, KeySpec::Style::modifier},
        {KeyboardShape::ansi, {7, 5.5}, "", std::nullopt, 49, KeySpec::Style::space},
    };
    for (const auto& c : cases) {
        const auto key = KeyboardLayout::mac(c.shape).key(c.at);
        ASSERT_TRUE(key) << c.label;
        EXPECT_EQ(key->label, c.label);
        EXPECT_EQ(key->shiftLabel, c.shiftLabel) << c.label;
        EXPECT_EQ(key->keyCode(), c.code) << c.label;
        EXPECT_EQ(key->style, c.style) << c.label;
    }
    // The function row: what F3 and F6 send, and the names they carry.
    const auto& ansi = KeyboardLayout::usMac();
    // Escape is key 0, so the key at index n carries Fn. F3 holds Control (59) with the up arrow
    // (126) beside its plain function code 99. F6 needs no modifier: it holds the Do Not Disturb
    // code 178 beside 97.
    EXPECT_EQ(ansi.keys[3].action, (KeySpec::Action{KeySpec::Shortcut{{59}, 126, 99}}));
    EXPECT_EQ(ansi.keys[3].subLabel, "F3");
    EXPECT_EQ(ansi.keys[6].action, (KeySpec::Action{KeySpec::Shortcut{{}, 178, 97}}));
    EXPECT_EQ(ansi.keys[5].action, (KeySpec::Action{KeySpec::Dictation{96}}));
    EXPECT_EQ(ansi.keys[12].action, (KeySpec::Action{KeySpec::Media{MediaKey::volumeUp, 111}}));
    EXPECT_EQ(ansi.keys[12].symbol, "speaker.wave.3");
    // Keys in this row are not whole units wide. F12 ends at 13.96, and the Touch ID key after it
    // takes the remaining 1.04 up to 15.
    EXPECT_NEAR(ansi.keys[12].rect.maxX(), 13.96, tolerance);
    EXPECT_EQ(ansi.keys[13].action, (KeySpec::Action{KeySpec::TouchID{}}));
}

TEST(KeyboardLayout, hitTestingPrefersContainmentThenTheNearestKey) {
    const auto& ansi = KeyboardLayout::usMac();
    const auto& iso = KeyboardLayout::isoMac();

    // The tall return, and the key that reaches into its cutout.
    EXPECT_EQ(iso.key({14.2, 3.5})->keyCode(), MacKeyCode::returnKey);
    const auto inCutout = iso.key({13.6, 3.5});
    EXPECT_EQ(inCutout->label, "\\");
    EXPECT_EQ(inCutout->shiftLabel, "|");
    // Return directly follows the backslash key in the list, so id + 1 finds it. The point lies in
    // its cutout, and contains() must therefore deny it, or return would compete for the
    // neighbour's area.
    EXPECT_TRUE(iso.keys[inCutout->id + 1].cutout->contains({13.6, 3.5}));
    EXPECT_FALSE(iso.keys[inCutout->id + 1].contains({13.6, 3.5}));

    // Below the space bar: within 0.3 units, then nothing.
    EXPECT_EQ(ansi.key({7.5, 6.2})->keyCode(), MacKeyCode::space);
    EXPECT_FALSE(ansi.key({7.5, 6.4}));
    EXPECT_FALSE(ansi.key({-0.31, 3.5}));
    EXPECT_EQ(ansi.key({-0.29, 3.5})->action, (KeySpec::Action{KeySpec::CapsLock{}}));

    // The empty corner above the left arrow is as near to the right shift
    // key as to the arrow; the earlier key wins.
    EXPECT_EQ(ansi.key({12.5, 5.25})->keyCode(), MacKeyCode::rightShift);
    // A maximum edge belongs to the next key.
    EXPECT_EQ(ansi.key({1, 1.5})->keyCode(), MacKeyCode::one);
}

TEST(KeySpec, modifiersAndTheShapeNames) {
    const auto& ansi = KeyboardLayout::usMac();
    // The search stops at the first key with the label, so of the paired modifiers only the left
    // one is looked at.
    for (const char* label : {"caps lock", "fn", "shift", "control", "option", "command"}) {
        const auto found = std::find_if(ansi.keys.begin(), ansi.keys.end(), [&](auto& k) { return k.label == label; });
        ASSERT_NE(found, ansi.keys.end()) << label;
        EXPECT_TRUE(found->isModifier()) << label;
    }
    EXPECT_FALSE(ansi.keys[13].isModifier());  // Touch ID
    EXPECT_FALSE(ansi.keys[0].isModifier());   // escape
    EXPECT_FALSE(ansi.keys[1].isModifier());   // F1
    EXPECT_FALSE(ansi.key({7, 5.5})->isModifier());

    // Raw values are matched with case, so "ISO" gives no shape although "iso" does.
    EXPECT_FALSE(fromRawValue<KeyboardShape>("ISO"));
    EXPECT_EQ(fromRawValue<KeyboardShape>("jis"), KeyboardShape::jis);
    EXPECT_EQ(allCases<KeyboardShape>(),
              (std::array{KeyboardShape::ansi, KeyboardShape::iso, KeyboardShape::jis}));

    // A set drops equal elements, so the same size means that no two keys compare equal.
    std::unordered_set<KeySpec> set(ansi.keys.begin(), ansi.keys.end());
    EXPECT_EQ(set.size(), ansi.keys.size());
}

}  // namespace
}  // namespace vel
