/*
 * Pins down the key code numbers, the groups they are sorted into, and the order of events in a
 * key chord. The expected values are written as plain numbers, so a changed constant fails here
 * instead of silently sending another key.
 */
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

// Reduces events to code and direction so a chord can be compared as a list. An event of another
// kind makes std::get throw, which fails the test.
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
    // Presses nest like brackets: Control (59) and then Command (55) go down, Q (12) is pressed
    // and released while both are held, then Command and Control come up. Releasing a modifier
    // sooner would leave Q without part of its chord.
    EXPECT_EQ(keys(keyChord({MacKeyCode::control, MacKeyCode::command}, MacKeyCode::q)),
              (K{{59, true}, {55, true}, {12, true}, {12, false}, {55, false}, {59, false}}));
}

// Apple's published virtual key codes, in declaration order, plus the two
// the laptop keyboards send for dictation and Do Not Disturb.
TEST(MacKeyCode, valuesAgainstTheReferenceTable) {
    namespace K = MacKeyCode;
    // Each row sets a constant beside its number, so two constants swapped by mistake are caught
    // even though the set of numbers stays the same.
    const std::pair<std::uint16_t, std::uint16_t> table[] = {
        {K::shift, 56}, {K::rightShift, 60}, {K::command, 55}, {K::rightCommand, 54}, {K::control, 59},
        {K::rightControl, 62}, {K::option, 58}, {K::rightOption, 61}, {K::capsLock, 57}, {K::function, 63},
        {K::q, 12}, {K::leftArrow, 123}, {K::rightArrow, 124}, {K::upArrow, 126}, {K::downArrow, 125},
        {K::space, 49}, {K::f, 3}, {K::d, 2}, {K::a, 0}, {K::tab, 48}, {K::equal, 24}, {K::minus, 27},
        {K::c, 8}, {K::v, 9}, {K::z, 6}, {K::deleteKey, 51}, {K::forwardDelete, 117}, {K::returnKey, 36},
        {K::escape, 53}, {K::f11, 103}, {K::home, 115}, {K::end, 119}, {K::pageUp, 116}, {K::pageDown, 121},
        {K::b, 11}, {K::e, 14}, {K::g, 5}, {K::h, 4}, {K::i, 34}, {K::j, 38}, {K::k, 40}, {K::l, 37},
        {K::m, 46}, {K::n, 45}, {K::o, 31}, {K::p, 35}, {K::r, 15}, {K::s, 1}, {K::t, 17}, {K::u, 32},
        {K::w, 13}, {K::x, 7}, {K::y, 16}, {K::one, 18}, {K::two, 19}, {K::three, 20}, {K::four, 21},
        {K::five, 23}, {K::six, 22}, {K::seven, 26}, {K::eight, 28}, {K::nine, 25}, {K::zero, 29},
        {K::leftBracket, 33}, {K::rightBracket, 30}, {K::backslash, 42}, {K::semicolon, 41}, {K::quote, 39},
        {K::comma, 43}, {K::period, 47}, {K::slash, 44}, {K::grave, 50}, {K::isoSection, 10}, {K::f1, 122},
        {K::f2, 120}, {K::f3, 99}, {K::f4, 118}, {K::f5, 96}, {K::doNotDisturb, 178}, {K::f6, 97},
        {K::f7, 98}, {K::f8, 100}, {K::f9, 101}, {K::f10, 109}, {K::f12, 111}, {K::jisYen, 93},
        {K::jisUnderscore, 94}, {K::jisEisu, 102}, {K::jisKana, 104}, {K::dictation, 176},
    };
    // The count notices a row that was dropped by accident. A constant added to the table needs
    // this number raised as well.
    EXPECT_EQ(std::size(table), 90u);
    for (const auto& [constant, value] : table) EXPECT_EQ(constant, value);
}

TEST(MacKeyCode, keySets) {
    // The modifiers fill the range 54 to 63 without a hole, from right Command to the function
    // key. Escape at 53 and the value 64 test both sides of it.
    for (std::uint16_t code = 54; code <= 63; ++code) EXPECT_TRUE(MacKeyCode::isModifier(code)) << code;
    EXPECT_FALSE(MacKeyCode::isModifier(MacKeyCode::escape));
    EXPECT_FALSE(MacKeyCode::isModifier(64));
    // Arrows are a subset of the navigation keys: Home is in the larger set only, and each arrow
    // must be in both.
    EXPECT_TRUE(MacKeyCode::isNavigation(MacKeyCode::home));
    EXPECT_FALSE(MacKeyCode::isArrow(MacKeyCode::home));
    for (auto arrow : MacKeyCode::arrows) EXPECT_TRUE(MacKeyCode::isNavigation(arrow));
    // The list is ordered by key name, not by number: index n holds F(n + 1), so index 2 is 99 for
    // F3, and 103 for F11 comes after 109 for F10.
    EXPECT_EQ(MacKeyCode::functionKeys,
              (std::array<std::uint16_t, 12>{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111}));
}

}  // namespace
}  // namespace vel
