#pragma once

#include "kit/mac/KeyboardShape.hpp"
#include "kit/mac/MacKeyboardInfo.hpp"
#include "platform/keyboard/XkbHandles.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The keys whose characters the phone is told: the character keys of the
// ANSI, ISO and JIS laptop layouts in that order, each code once (50 codes).
// Modifiers, function keys, space, return, tab, delete and the arrows are
// never translated. Built once; thread-safe.
const std::vector<std::uint16_t>& inputSourceKeyCodes();

// What a dead key shows on its cap: its spacing mark (dead_circumflex "^",
// dead_acute "´", …); none for other keysyms and for dead keys without one.
std::optional<std::string> deadKeyMark(xkb_keysym_t keysym);

// What each key of inputSourceKeyCodes types in one group of a keymap, the
// key found through the position-true table for the host's shape: base and
// Shift, and Option (the right Option key, AltGr in most layouts) with and
// without Shift where the key has that level. A key that types nothing
// without or with Shift is left out. Pure: touches only the keymap.
std::vector<MacKeyboardInfo::Cap> xkbKeyCaps(xkb_keymap* keymap, xkb_layout_index_t group, KeyboardShape shape);

// An input method's Korean 2-Set draws its jamo over the Latin layout below:
// the letter keys get the table's captions and no Option captions.
void applyKorean2Set(std::vector<MacKeyboardInfo::Cap>& caps);

}  // namespace vel
