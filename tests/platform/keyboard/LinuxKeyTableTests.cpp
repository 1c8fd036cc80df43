#include "platform/keyboard/LinuxKeyTable.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vel {
namespace {

// Every Mac code with a place, by the evdev key at that place. Codes not
// listed have no key. The ISO pair is checked apart.
const std::map<std::uint16_t, std::uint16_t> places{
    // a s d f h g z x c v · b q w e r y t
    {0, 30}, {1, 31}, {2, 32}, {3, 33}, {4, 35}, {5, 34}, {6, 44}, {7, 45}, {8, 46}, {9, 47},
    {11, 48}, {12, 16}, {13, 17}, {14, 18}, {15, 19}, {16, 21}, {17, 20},
    // 1 2 3 4 6 5 = 9 7 - 8 0 ] o u [ i p return l j ' k ; \ , / n m .
    {18, 2}, {19, 3}, {20, 4}, {21, 5}, {22, 7}, {23, 6}, {24, 13}, {25, 10}, {26, 8}, {27, 12}, {28, 9},
    {29, 11}, {30, 27}, {31, 24}, {32, 22}, {33, 26}, {34, 23}, {35, 25}, {36, 28}, {37, 38}, {38, 36},
    {39, 40}, {40, 37}, {41, 39}, {42, 43}, {43, 51}, {44, 53}, {45, 49}, {46, 50}, {47, 52},
    // tab space delete escape · right command, command, shift, caps lock, option, control,
    // right shift, right option (RALT), right control; fn (63) has none
    {48, 15}, {49, 57}, {51, 14}, {53, 1}, {54, 126}, {55, 125}, {56, 42}, {57, 58}, {58, 56}, {59, 29},
    {60, 54}, {61, 100}, {62, 97},
    // F17, keypad . * +, clear (num lock), volume up, down, mute, keypad / enter - =, 0–7, F20, 8, 9
    {64, 187}, {65, 83}, {67, 55}, {69, 78}, {71, 69}, {72, 115}, {73, 114}, {74, 113}, {75, 98}, {76, 96},
    {78, 74}, {79, 188}, {80, 189}, {81, 117}, {82, 82}, {83, 79}, {84, 80}, {85, 81}, {86, 75}, {87, 76},
    {88, 77}, {89, 71}, {90, 190}, {91, 72}, {92, 73},
    // yen, ro, keypad comma, F5 F6 F7 F3 F8 F9, eisu (muhenkan), F11, kana (henkan), F13 F16 F14, F10,
    // menu (compose), F12, F15, help (insert), home, page up, forward delete, F4, end, F2, page down, F1,
    // left, right, down, up
    {93, 124}, {94, 89}, {95, 121}, {96, 63}, {97, 64}, {98, 65}, {99, 61}, {100, 66}, {101, 67},
    {102, 94}, {103, 87}, {104, 92}, {105, 183}, {106, 186}, {107, 184}, {109, 68}, {110, 127}, {111, 88},
    {113, 185}, {114, 110}, {115, 102}, {116, 104}, {117, 111}, {118, 62}, {119, 107}, {120, 60},
    {121, 109}, {122, 59}, {123, 105}, {124, 106}, {125, 108}, {126, 103},
};

TEST(LinuxKeyTable, everyCodeAtItsPlaceInEachShape) {
    for (auto shape : allCases<KeyboardShape>()) {
        SCOPED_TRACE(rawValue(shape));
        for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
            if (code == 10 || code == 50) continue;
            const auto found = places.find(static_cast<std::uint16_t>(code));
            const auto expected =
                found == places.end() ? std::nullopt : std::optional<std::uint16_t>(found->second);
            ASSERT_EQ(evdevKeyCode(static_cast<std::uint16_t>(code), shape), expected) << "code " << code;
            ASSERT_EQ(xKeyCode(static_cast<std::uint16_t>(code), shape),
                      expected ? std::optional<std::uint8_t>(*expected + 8) : std::nullopt)
                << "code " << code;
        }
    }
    // fn, dictation and Do Not Disturb have no key.
    for (std::uint16_t code : {63, 176, 178}) EXPECT_FALSE(evdevKeyCode(code, KeyboardShape::ansi));
}

TEST(LinuxKeyTable, theIsoPairFollowsTheHostShape) {
    // Left of 1 is KEY_GRAVE (41); left of Z is KEY_102ND (86).
    EXPECT_EQ(evdevKeyCode(10, KeyboardShape::iso), 41);
    EXPECT_EQ(evdevKeyCode(50, KeyboardShape::iso), 86);
    for (auto shape : {KeyboardShape::ansi, KeyboardShape::jis}) {
        EXPECT_EQ(evdevKeyCode(50, shape), 41);
        EXPECT_EQ(evdevKeyCode(10, shape), 86);
    }
    EXPECT_EQ(xKeyCode(50, KeyboardShape::ansi), 49);
}

}  // namespace
}  // namespace vel
