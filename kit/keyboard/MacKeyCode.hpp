#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

// The key vocabulary of the wire: a Mac virtual key code names a place on
// the keyboard. Every key that crosses the wire, that the host posts or that
// the phone draws is one of these numbers.
namespace vel::MacKeyCode {

inline constexpr std::uint16_t shift = 56, rightShift = 60, command = 55, rightCommand = 54, control = 59,
                               rightControl = 62, option = 58, rightOption = 61, capsLock = 57, function = 63;
inline constexpr std::uint16_t q = 12, leftArrow = 123, rightArrow = 124, upArrow = 126, downArrow = 125, space = 49,
                               f = 3, d = 2, a = 0, tab = 48, equal = 24, minus = 27, c = 8, v = 9, z = 6;
// `delete` and `return` are C++ keywords.
inline constexpr std::uint16_t deleteKey = 51, forwardDelete = 117, returnKey = 36, escape = 53, f11 = 103,
                               home = 115, end = 119, pageUp = 116, pageDown = 121;
inline constexpr std::uint16_t b = 11, e = 14, g = 5, h = 4, i = 34, j = 38, k = 40, l = 37, m = 46, n = 45, o = 31,
                               p = 35, r = 15, s = 1, t = 17, u = 32, w = 13, x = 7, y = 16;
inline constexpr std::uint16_t one = 18, two = 19, three = 20, four = 21, five = 23, six = 22, seven = 26, eight = 28,
                               nine = 25, zero = 29;
inline constexpr std::uint16_t leftBracket = 33, rightBracket = 30, backslash = 42, semicolon = 41, quote = 39,
                               comma = 43, period = 47, slash = 44, grave = 50, isoSection = 10;
inline constexpr std::uint16_t f1 = 122, f2 = 120, f3 = 99, f4 = 118, f5 = 96, f6 = 97, f7 = 98, f8 = 100, f9 = 101,
                               f10 = 109, f12 = 111;
// No published constant: the codes the Mac's own laptop keyboards send.
inline constexpr std::uint16_t doNotDisturb = 178, dictation = 176;
inline constexpr std::uint16_t jisYen = 93, jisUnderscore = 94, jisEisu = 102, jisKana = 104;

inline constexpr std::array<std::uint16_t, 12> functionKeys{f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12};
// Caps Lock counts as a modifier: held while its key is down, not a toggle.
inline constexpr std::array<std::uint16_t, 10> modifiers{command, rightCommand, shift,        rightShift, option,
                                                         rightOption, control, rightControl, function,   capsLock};
inline constexpr std::array<std::uint16_t, 4> arrows{leftArrow, rightArrow, upArrow, downArrow};
inline constexpr std::array<std::uint16_t, 9> navigation{home,      end,        pageUp,  pageDown, forwardDelete,
                                                         leftArrow, rightArrow, upArrow, downArrow};

constexpr bool isModifier(std::uint16_t code) {
    return std::find(modifiers.begin(), modifiers.end(), code) != modifiers.end();
}
constexpr bool isNavigation(std::uint16_t code) {
    return std::find(navigation.begin(), navigation.end(), code) != navigation.end();
}
constexpr bool isArrow(std::uint16_t code) { return std::find(arrows.begin(), arrows.end(), code) != arrows.end(); }

}  // namespace vel::MacKeyCode
