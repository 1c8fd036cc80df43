#pragma once

#include <string_view>
#include <vector>

namespace vel {

// What typing a text from the phone means, character by character: line
// breaks ("\n", "\r\n" and "\r" alike) press Return, a tab presses Tab,
// every other control character is left out, and the rest are typed as
// the characters they are. Whole code points throughout, so no character
// is ever split. Pure; thread-safe.
struct TextStep {
    enum class Kind { character, returnKey, tab };
    Kind kind = Kind::character;
    char32_t character = 0;  // for `character`
    bool operator==(const TextStep&) const = default;
};

// Ill-formed UTF-8 is skipped a byte at a time.
std::vector<TextStep> planText(std::string_view utf8);

}  // namespace vel
