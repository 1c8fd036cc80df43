#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// What a person calls a character: an extended grapheme cluster (an emoji
// with its skin tone, a flag, "e" with a combining accent are one each).
// Input is UTF-8; ill-formed bytes are read as U+FFFD, one per maximal
// subpart, so a cut never lands inside a character.
std::vector<std::string> graphemeClusters(std::string_view text);
std::size_t graphemeCount(std::string_view text);
// The first / last `count` characters (all of them when there are fewer).
std::string graphemePrefix(std::string_view text, std::size_t count);
std::string graphemeSuffix(std::string_view text, std::size_t count);
// The text without its last character (empty stays empty).
std::string droppingLastGrapheme(std::string_view text);

// Canonical composition (NFC), and equality under canonical equivalence:
// "é" equals "e" + U+0301.
std::string normalizedNFC(std::string_view text);
bool canonicallyEqual(std::string_view a, std::string_view b);

// A letter in the Unicode sense (general category L).
bool isLetter(char32_t c);

// Full Unicode case mapping of the root locale ("ß" gives "SS").
std::string uppercased(std::string_view text);
std::string lowercased(std::string_view text);

}  // namespace vel
