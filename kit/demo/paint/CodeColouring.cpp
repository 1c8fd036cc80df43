/*
 * Splits code text into runs of one colour and weight by painting the matches of ICU patterns over
 * it. colourCode keeps a colour and a bold flag for each UTF-16 unit, lets the rules overwrite
 * them in turn, then joins equal neighbours into runs. The order of the table from codeRules
 * therefore decides what shows where matches overlap.
 */
#include "kit/demo/paint/CodeColouring.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace vel {

const std::vector<CodeRule>& codeRules() {
    // Order matters: the 10 in "10 km" first takes the number colour, then the string rule covers
    // it. Bold is set but not cleared, so a keyword inside a comment turns grey yet stays bold.
    static const std::vector<CodeRule> rules{
        {R"(\b[A-Z][A-Za-z0-9]*\b)", 0xD0A8FF},
        {R"((?<=\.)[a-z][A-Za-z0-9]*)", 0xA167E6},
        {R"((?<=\b(struct|class|enum|func|var|let) )[A-Za-z_][A-Za-z0-9_]*)", 0x5DD8FF},
        {R"(\b(import|struct|class|enum|func|var|let|some|private|return|if|else|for|in|await|async|try|static)\b)",
         0xFC5FA3, true},
        {R"([@#][A-Za-z]+)", 0xFD8F3F},
        {R"(\b[0-9]+(\.[0-9]+)?\b)", 0xD0BF69},
        {R"("[^"\n]*")", 0xFC6A5D},
        {R"(//[^\n]*)", 0x7F8C98},
    };
    return rules;
}

std::vector<CodeRun> colourCode(const QString& text, const std::vector<CodeRule>& rules) {
    const auto n = static_cast<std::size_t>(text.size());
    std::vector<unsigned> colours(n, plainCodeColour);
    std::vector<bool> bold(n, false);
    // The QString's own UTF-16 units, so offsets agree whatever the text holds.
    const icu::UnicodeString subject(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    for (const auto& rule : rules) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        std::unique_ptr<icu::RegexPattern> pattern(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(rule.pattern), 0, where, status));
        if (U_FAILURE(status) || !pattern) continue;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
        if (U_FAILURE(status) || !matcher) continue;
        while (matcher->find(status) && U_SUCCESS(status)) {
            const auto start = static_cast<std::size_t>(matcher->start(status));
            const auto end = static_cast<std::size_t>(matcher->end(status));
            if (U_FAILURE(status)) break;
            for (std::size_t i = start; i < end && i < n; ++i) {
                colours[i] = rule.colour;
                if (rule.bold) bold[i] = true;
            }
        }
    }
    std::vector<CodeRun> runs;
    // The runs cover the text without gaps: "let x" gives {0, 3} bold, {3, 1} plain and {4, 1} in
    // the declared-name colour. Empty text gives no runs.
    for (std::size_t i = 0; i < n; ++i) {
        if (!runs.empty() && runs.back().colour == colours[i] && runs.back().bold == bold[i]) {
            ++runs.back().length;
        } else {
            runs.push_back({static_cast<int>(i), 1, colours[i], bold[i]});
        }
    }
    return runs;
}

}  // namespace vel
