/*
 * Checks how source text is split into coloured runs by a list of pattern rules. The helpers turn
 * the runs back into one colour and weight for each UTF-16 unit of a word, so the tests can ask
 * about words without knowing where the runs break. Later rules override the colours of earlier
 * ones, and text that no rule matches keeps the plain colour.
 */
#include "kit/demo/paint/CodeColouring.hpp"

#include <gtest/gtest.h>

namespace vel::testing {
namespace {

// The colour and weight of the unit at `offset`.
CodeRun at(const std::vector<CodeRun>& runs, int offset) {
    // A run covers its start but not its end; an offset outside the runs gives a default one.
    for (const auto& run : runs)
        if (offset >= run.start && offset < run.start + run.length) return run;
    return {};
}

// The colour and weight of every unit of the first `word` in `text`.
std::vector<std::pair<unsigned, bool>> styleOf(const QString& text, const QString& word, int from = 0) {
    const auto runs = colourCode(text);
    const int start = text.indexOf(word, from);
    EXPECT_GE(start, 0) << word.toStdString();
    std::vector<std::pair<unsigned, bool>> out;
    for (int i = start; i < start + word.size(); ++i) out.emplace_back(at(runs, i).colour, at(runs, i).bold);
    return out;
}

std::vector<std::pair<unsigned, bool>> all(unsigned colour, bool bold, int count) {
    return std::vector<std::pair<unsigned, bool>>(static_cast<std::size_t>(count), {colour, bold});
}

TEST(CodeColouring, eachKindOfTextTakesItsRulesColour) {
    const QString code = "struct ContentView: View {\n"
                         "    @State private var forecast = Forecast.sample\n"
                         "    let x = 42 // plain\n"
                         "}";
    EXPECT_EQ(styleOf(code, "struct"), all(0xFC5FA3, true, 6));
    EXPECT_EQ(styleOf(code, "ContentView"), all(0x5DD8FF, false, 11));  // declared: rule 3 over rule 1
    // The brace in the search text skips the View inside ContentView. Four units take the type's
    // colour, and the space and the brace stay plain.
    EXPECT_EQ(styleOf(code, "View {"), (std::vector<std::pair<unsigned, bool>>{
                                           {0xD0A8FF, false}, {0xD0A8FF, false}, {0xD0A8FF, false}, {0xD0A8FF, false},
                                           {plainCodeColour, false}, {plainCodeColour, false}}));
    EXPECT_EQ(styleOf(code, "@State"), all(0xFD8F3F, false, 6));
    // The search respects case and finds the declared name first, not the type after the equals
    // sign.
    EXPECT_EQ(styleOf(code, "forecast"), all(0x5DD8FF, false, 8));
    EXPECT_EQ(styleOf(code, "sample"), all(0xA167E6, false, 6));
    EXPECT_EQ(styleOf(code, "42"), all(0xD0BF69, false, 2));
    EXPECT_EQ(styleOf(code, "// plain"), all(0x7F8C98, false, 8));
}

TEST(CodeColouring, laterRulesWinButOnlyTheKeywordRuleSetsBold) {
    // A keyword in a comment is grey and stays bold; a number in a string
    // takes the string's colour.
    const QString code = "// return soon\nlet s = \"take 42\"";
    // The comment's colour replaces the keyword's, but the weight set earlier remains.
    EXPECT_EQ(styleOf(code, "return"), all(0x7F8C98, true, 6));
    EXPECT_EQ(styleOf(code, "soon"), all(0x7F8C98, false, 4));
    EXPECT_EQ(styleOf(code, "42"), all(0xFC6A5D, false, 2));
    EXPECT_EQ(styleOf(code, "\"take"), all(0xFC6A5D, false, 5));
}

TEST(CodeColouring, aPatternThatDoesNotCompileIsSkipped) {
    // The first and last patterns are malformed. Dropping them must not stop the valid one between
    // them.
    const std::vector<CodeRule> rules{{"(unclosed", 0x111111}, {"b+", 0x222222, true}, {"[z-a]", 0x333333}};
    const auto runs = colourCode("abba", rules);
    // Neighbouring units of the same style form one run, so the two b's share one of length 2.
    EXPECT_EQ(runs, (std::vector<CodeRun>{{0, 1, plainCodeColour, false}, {1, 2, 0x222222, true}, {3, 1, plainCodeColour, false}}));
}

TEST(CodeColouring, offsetsCountUTF16UnitsLikeTheLayout) {
    // The emoji takes two units, which puts the name at offset 12; counting code points would give
    // 11 and shift the colours.
    const QString code = QString::fromUtf8("// 😀 é\nlet name = 1");
    const auto runs = colourCode(code);
    const int name = code.indexOf("name");
    EXPECT_EQ(at(runs, name).colour, 0x5DD8FFu);
    EXPECT_EQ(at(runs, code.indexOf("1")).colour, 0xD0BF69u);
    // The runs cover the text once, in order.
    int next = 0;
    for (const auto& run : runs) {
        // Starting exactly where the previous run ended rules out gaps and overlaps.
        EXPECT_EQ(run.start, next);
        next += run.length;
    }
    EXPECT_EQ(next, code.size());
    EXPECT_TRUE(colourCode("").empty());
}

}  // namespace
}  // namespace vel::testing
