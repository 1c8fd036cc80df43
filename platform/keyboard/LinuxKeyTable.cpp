/*
 * Turns Mac key codes into Linux ones by place on the keyboard. A list of pairs is spread at
 * compile time into an array indexed by Mac code, so a lookup is a single read. evdevKeyCode
 * answers the two codes that depend on the host's shape itself and takes the rest from the array;
 * xKeyCode builds on its answer and adds the X offset. Both give none for a code without a key,
 * and nothing here changes at run time.
 */
#include "platform/keyboard/LinuxKeyTable.hpp"

#include "kit/keyboard/MacKeyCode.hpp"

#include <linux/input-event-codes.h>

#include <array>

namespace vel {
namespace {

namespace K = MacKeyCode;

// Mac key codes below 128 that name a place, with the evdev key there. The
// ISO pair (10 and 50) is not here: it depends on the shape.
struct Place {
    std::uint16_t mac;
    std::uint16_t evdev;
};

// The order of the rows is free, but a Mac code should appear once: in the array built from them a
// later row replaces an earlier one. A row for 10 or 50 would have no effect, since evdevKeyCode
// answers those before it looks here.
constexpr std::array places{
    // Letters, digits and punctuation.
    Place{K::a, KEY_A}, Place{K::s, KEY_S}, Place{K::d, KEY_D}, Place{K::f, KEY_F}, Place{K::h, KEY_H},
    Place{K::g, KEY_G}, Place{K::z, KEY_Z}, Place{K::x, KEY_X}, Place{K::c, KEY_C}, Place{K::v, KEY_V},
    Place{K::b, KEY_B}, Place{K::q, KEY_Q}, Place{K::w, KEY_W}, Place{K::e, KEY_E}, Place{K::r, KEY_R},
    Place{K::y, KEY_Y}, Place{K::t, KEY_T}, Place{K::one, KEY_1}, Place{K::two, KEY_2}, Place{K::three, KEY_3},
    Place{K::four, KEY_4}, Place{K::six, KEY_6}, Place{K::five, KEY_5}, Place{K::equal, KEY_EQUAL},
    Place{K::nine, KEY_9}, Place{K::seven, KEY_7}, Place{K::minus, KEY_MINUS}, Place{K::eight, KEY_8},
    Place{K::zero, KEY_0}, Place{K::rightBracket, KEY_RIGHTBRACE}, Place{K::o, KEY_O}, Place{K::u, KEY_U},
    Place{K::leftBracket, KEY_LEFTBRACE}, Place{K::i, KEY_I}, Place{K::p, KEY_P}, Place{K::l, KEY_L},
    Place{K::j, KEY_J}, Place{K::quote, KEY_APOSTROPHE}, Place{K::k, KEY_K}, Place{K::semicolon, KEY_SEMICOLON},
    Place{K::backslash, KEY_BACKSLASH}, Place{K::comma, KEY_COMMA}, Place{K::slash, KEY_SLASH}, Place{K::n, KEY_N},
    Place{K::m, KEY_M}, Place{K::period, KEY_DOT},
    // Editing keys and modifiers.
    Place{K::returnKey, KEY_ENTER}, Place{K::tab, KEY_TAB}, Place{K::space, KEY_SPACE},
    Place{K::deleteKey, KEY_BACKSPACE}, Place{K::escape, KEY_ESC}, Place{K::rightCommand, KEY_RIGHTMETA},
    Place{K::command, KEY_LEFTMETA}, Place{K::shift, KEY_LEFTSHIFT}, Place{K::capsLock, KEY_CAPSLOCK},
    Place{K::option, KEY_LEFTALT}, Place{K::control, KEY_LEFTCTRL}, Place{K::rightShift, KEY_RIGHTSHIFT},
    Place{K::rightOption, KEY_RIGHTALT}, Place{K::rightControl, KEY_RIGHTCTRL},
    // The keypad; Clear sits where Num Lock is.
    Place{65, KEY_KPDOT}, Place{67, KEY_KPASTERISK}, Place{69, KEY_KPPLUS}, Place{71, KEY_NUMLOCK},
    Place{75, KEY_KPSLASH}, Place{76, KEY_KPENTER}, Place{78, KEY_KPMINUS}, Place{81, KEY_KPEQUAL},
    Place{82, KEY_KP0}, Place{83, KEY_KP1}, Place{84, KEY_KP2}, Place{85, KEY_KP3}, Place{86, KEY_KP4},
    Place{87, KEY_KP5}, Place{88, KEY_KP6}, Place{89, KEY_KP7}, Place{91, KEY_KP8}, Place{92, KEY_KP9},
    // Volume keys of extended keyboards.
    Place{72, KEY_VOLUMEUP}, Place{73, KEY_VOLUMEDOWN}, Place{74, KEY_MUTE},
    // JIS keys: Eisu and Kana sit where Muhenkan and Henkan are.
    Place{K::jisYen, KEY_YEN}, Place{K::jisUnderscore, KEY_RO}, Place{95, KEY_KPCOMMA},
    Place{K::jisEisu, KEY_MUHENKAN}, Place{K::jisKana, KEY_HENKAN},
    // Function keys.
    Place{K::f1, KEY_F1}, Place{K::f2, KEY_F2}, Place{K::f3, KEY_F3}, Place{K::f4, KEY_F4}, Place{K::f5, KEY_F5},
    Place{K::f6, KEY_F6}, Place{K::f7, KEY_F7}, Place{K::f8, KEY_F8}, Place{K::f9, KEY_F9},
    Place{K::f10, KEY_F10}, Place{K::f11, KEY_F11}, Place{K::f12, KEY_F12}, Place{105, KEY_F13},
    Place{107, KEY_F14}, Place{113, KEY_F15}, Place{106, KEY_F16}, Place{64, KEY_F17}, Place{79, KEY_F18},
    Place{80, KEY_F19}, Place{90, KEY_F20},
    // Navigation; Help sits where Insert is, the menu key where Compose is.
    Place{114, KEY_INSERT}, Place{K::home, KEY_HOME}, Place{K::pageUp, KEY_PAGEUP},
    Place{K::forwardDelete, KEY_DELETE}, Place{K::end, KEY_END}, Place{K::pageDown, KEY_PAGEDOWN},
    Place{K::leftArrow, KEY_LEFT}, Place{K::rightArrow, KEY_RIGHT}, Place{K::downArrow, KEY_DOWN},
    Place{K::upArrow, KEY_UP}, Place{110, KEY_COMPOSE},
};

// Slots without a row stay 0, which is KEY_RESERVED in evdev and so can stand for "no key".
// Because this is evaluated at compile time, a row with a Mac code of 128 or more stops the build
// instead of writing past the end.
constexpr std::array<std::uint16_t, 128> byMacCode = [] {
    std::array<std::uint16_t, 128> table{};
    for (const auto& place : places) table[place.mac] = place.evdev;
    return table;
}();

}  // namespace

std::optional<std::uint16_t> evdevKeyCode(std::uint16_t macCode, KeyboardShape hostShape) {
    const bool iso = hostShape == KeyboardShape::iso;
    // The pair is settled before the array is read, where both slots are empty. On an ISO host 10
    // gives KEY_GRAVE (41) and 50 gives KEY_102ND (86); on ANSI and JIS hosts the two results
    // change places.
    if (macCode == K::isoSection) return iso ? KEY_GRAVE : KEY_102ND;
    if (macCode == K::grave) return iso ? KEY_102ND : KEY_GRAVE;
    // The size check must come first, as it keeps codes of 128 and up from indexing past the
    // array. The test for 0 is on the evdev value, not on the Mac code: the letter A has Mac code
    // 0 and is found as KEY_A.
    if (macCode >= byMacCode.size() || byMacCode[macCode] == 0) return std::nullopt;
    return byMacCode[macCode];
}

std::optional<std::uint8_t> xKeyCode(std::uint16_t macCode, KeyboardShape hostShape) {
    const auto evdev = evdevKeyCode(macCode, hostShape);
    // The sum is made in int, so it cannot wrap before it is compared with 255, the highest X
    // keycode. KEY_A is 30 and becomes 38; an evdev code of 248 would make 256 and gives none.
    if (!evdev || *evdev + 8 > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*evdev + 8);
}

}  // namespace vel
