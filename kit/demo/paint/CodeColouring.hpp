#pragma once

#include <QString>

#include <string>
#include <vector>

namespace vel {

// One colouring rule of the code editor: every match of an ICU regular
// expression takes the colour, and the bold face where asked.
struct CodeRule {
    std::string pattern;
    unsigned colour = 0;
    bool bold = false;
};

// A run of code text in one colour and weight; offsets and lengths are
// UTF-16 units, as QString and QTextLayout count them.
struct CodeRun {
    int start = 0;
    int length = 0;
    unsigned colour = 0;
    bool bold = false;
    bool operator==(const CodeRun&) const = default;
};

// The colour of code that no rule matches.
inline constexpr unsigned plainCodeColour = 0xDFDFE0;

// The editor's eight rules in their order: names, members, declared names,
// keywords, attributes, numbers, strings, comments.
const std::vector<CodeRule>& codeRules();

// The runs of `text` after every rule, in order, over the whole text: a later
// rule's colour wins where matches overlap, and only a rule that sets bold
// changes the weight. A pattern that does not compile is skipped.
std::vector<CodeRun> colourCode(const QString& text, const std::vector<CodeRule>& rules = codeRules());

}  // namespace vel
