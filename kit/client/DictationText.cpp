#include "kit/client/DictationText.hpp"

#include "kit/base/Graphemes.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <algorithm>
#include <array>

namespace vel::DictationText {
namespace {

// A character counts as white space when its first code point does (a space
// carrying a combining mark is still a space).
bool isWhitespace(std::string_view character) {
    const auto first = decodeUTF8At(character, 0);
    return first && isWhitespaceOrNewline(first->value);
}

bool isOneOf(std::string_view character, const auto& marks) {
    return std::any_of(std::begin(marks), std::end(marks),
                       [&](std::string_view mark) { return canonicallyEqual(character, mark); });
}

// Marks that attach to the word before them.
constexpr std::array<std::string_view, 13> closingMarks{".", ",", "!", "?", ";", ":", ")", "]", "}",
                                                        "\u2026", "%", "\u2019", "\u201D"};
// Marks that attach to the word after them.
constexpr std::array<std::string_view, 5> openingMarks{"(", "[", "{", "\u201C", "\u2018"};

}  // namespace

std::string joined(std::string_view after, std::string_view chunk) {
    if (chunk.empty()) return std::string(chunk);
    const auto characters = graphemeClusters(chunk);
    if (after.empty()) {
        // Only plain spaces go; a tab or a line break the speaker asked for stays.
        std::string out;
        std::size_t i = 0;
        while (i < characters.size() && characters[i] == " ") ++i;
        for (; i < characters.size(); ++i) out += characters[i];
        return out;
    }
    const auto& first = characters.front();
    const auto last = graphemeSuffix(after, 1);
    if (isWhitespace(first) || isWhitespace(last)) return std::string(chunk);
    if (isOneOf(first, closingMarks) || isOneOf(last, openingMarks)) return std::string(chunk);
    return " " + std::string(chunk);
}

std::vector<InputEvent> events(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines.push_back(text[i]);
    }
    std::vector<InputEvent> out;
    std::size_t start = 0;
    for (bool firstLine = true;; firstLine = false) {
        const auto end = lines.find('\n', start);
        if (!firstLine) {
            out.emplace_back(InputEvent::Key{MacKeyCode::returnKey, true});
            out.emplace_back(InputEvent::Key{MacKeyCode::returnKey, false});
        }
        const auto line = lines.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) out.emplace_back(InputEvent::Text{line});
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace vel::DictationText
