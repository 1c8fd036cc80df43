/*
 * Checks text handling that works on what a reader sees as characters rather than on bytes, along
 * with UUID text and the filling of placeholders in translated messages. The string constants are
 * UTF-8 samples in which one visible character consists of several code points.
 */
#include "kit/base/Graphemes.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/base/VelText.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

// A thumbs-up followed by a skin tone modifier: two code points, one cluster.
const std::string thumbsUpDark = "\U0001F44D\U0001F3FF";
// Two regional indicators, D and E, which pair up into a single flag.
const std::string flag = "\U0001F1E9\U0001F1EA";
const std::string eAcuteDecomposed = "e\u0301";

TEST(Graphemes, clustersAreWhatAPersonCallsACharacter) {
    // The line ending counts as one cluster too, so cutting text by clusters can't split it.
    EXPECT_EQ(graphemeClusters("a" + thumbsUpDark + flag + eAcuteDecomposed + "\r\n"),
              (std::vector<std::string>{"a", thumbsUpDark, flag, eAcuteDecomposed, "\r\n"}));
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_EQ(graphemeCount(std::string("\xFF\xFE")), 2u);  // two replacement characters
    EXPECT_EQ(graphemePrefix(flag + "ab", 1), flag);
    // Asking for more clusters than there are gives the whole text.
    EXPECT_EQ(graphemePrefix("ab", 5), "ab");
    EXPECT_EQ(graphemeSuffix("ab" + thumbsUpDark, 1), thumbsUpDark);
    EXPECT_EQ(graphemeSuffix("ab", 0), "");
    EXPECT_EQ(droppingLastGrapheme("x" + eAcuteDecomposed), "x");
    EXPECT_EQ(droppingLastGrapheme(""), "");
}

TEST(Graphemes, canonicalEquivalenceAndCase) {
    EXPECT_TRUE(canonicallyEqual("\u00e9", eAcuteDecomposed));
    EXPECT_FALSE(canonicallyEqual("e", eAcuteDecomposed));
    EXPECT_EQ(normalizedNFC(eAcuteDecomposed), "\u00e9");
    // The sharp s becomes two letters, so changing case can change the length.
    EXPECT_EQ(uppercased("stra\u00dfe"), "STRASSE");
    EXPECT_EQ(lowercased("\u00c9A"), "\u00e9a");
}

TEST(Uuid, writesUpperCaseReadsEitherAndRefusesTheRest) {
    auto id = Uuid::random();
    auto text = id.text();
    ASSERT_EQ(text.size(), 36u);
    // Index 14 is the version digit, which is 4 for a random UUID.
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(Uuid::parse(text), id);
    std::string lower = text;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Uuid::parse(lower), id);
    EXPECT_NE(Uuid::random(), id);
    // In order: empty, a digit short, a hyphen missing although the length is 36, a letter that
    // isn't hex, braces, and a trailing space.
    for (const char* bad : {"", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8C36C-495A-93FC-0C247A3E6E5F0",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F "})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(VelText, filledReplacesPlaceholdersLiterallyAfterTranslating) {
    // The translator is shared by the whole program, so the test puts the old one back at its end.
    auto saved = VelText::translate;
    EXPECT_EQ(VelText::filled("Opened %@", std::string("Weather")), "Opened Weather");
    // The first value is itself "%@", and the second must not be filled into it.
    EXPECT_EQ(VelText::filled("%@ and %@", std::string("%@"), std::string("%d")), "%@ and %d");
    VelText::translate = [](const std::string& text) {
        return text == "Opened %@" ? std::string("%@ ge\u00f6ffnet") : text;
    };
    EXPECT_EQ(VelText::filled("Opened %@", std::string("Notes")), "Notes ge\u00f6ffnet");
    VelText::translate = saved;
}

}  // namespace
}  // namespace vel
