#pragma once

#include "kit/base/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

// UTF-8 text from bytes that may not be valid: each maximal subpart of an
// ill-formed sequence becomes one U+FFFD, as the Unicode standard recommends
// (so FF FE gives two replacement characters and E2 82 gives one).
std::string decodeUTF8Lossy(ByteSpan bytes);
inline std::string decodeUTF8Lossy(std::string_view text) {
    return decodeUTF8Lossy(ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool isValidUTF8(std::string_view text);

// Unicode white space and line breaks: the separators (Zs, Zl, Zp), U+0009
// to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);

// The text without white space or line breaks at either end. Invalid UTF-8
// is never trimmed into: only whole characters are removed.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

// Decodes one character at `offset`; gives none for an ill-formed sequence.
struct DecodedChar {
    char32_t value;
    std::size_t length;
};
std::optional<DecodedChar> decodeUTF8At(std::string_view text, std::size_t offset);

void appendUTF8(std::string& out, char32_t c);

}  // namespace vel
