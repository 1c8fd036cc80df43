/*
 * Checks how a name offered for a download becomes one file name. DownloadName::from takes the
 * offered text, and numbered(n) spells the result: 1 gives the plain name, higher numbers go
 * before the last extension. The cases cover paths, control characters, broken UTF-8, empty names
 * and length limits counted in bytes.
 */
#include "host/engine/files/DownloadName.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

TEST(DownloadName, reducesOfferedNamesToOneSafeName) {
    struct Case {
        std::string offered;
        std::string saved;
    };
    // Each control character becomes one dash, however many bytes it has: \xc2\x85 is a single
    // character, so with \x7f it gives two. The explicit length 7 keeps the text after the NUL,
    // where a plain literal would end.
    const Case cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"../notes.txt", "notes.txt"},
        {"../../escape", "escape"},
        {"a:b.txt", "a-b.txt"},
        {".env", "File from iPhone.env"},
        {"   ", "File from iPhone"},
        {"", "File from iPhone"},
        {"dir/", "dir"},
        {"/", "File from iPhone"},
        {"..", "File from iPhone.."},
        {std::string("a\0b.txt", 7), "a-b.txt"},
        {"line\nbreak.txt", "line-break.txt"},
        {"  report.pdf \n", "report.pdf"},
        {"tab\there\x7f\xc2\x85.txt", "tab-here--.txt"},
        {"\xff\xfe.txt", "\xef\xbf\xbd\xef\xbf\xbd.txt"},
    };
    for (const auto& c : cases) {
        const auto name = DownloadName::from(c.offered);
        EXPECT_EQ(name.numbered(1), c.saved) << c.offered;
        EXPECT_EQ(name.numbered(1).find('/'), std::string::npos);
    }
}

TEST(DownloadName, cutsLongNamesBetweenCharacters) {
    // 300 × "é" is 600 bytes: 100 whole characters remain.
    const auto accents = DownloadName::from(repeated("\xc3\xa9", 300)).numbered(1);
    EXPECT_EQ(accents, repeated("\xc3\xa9", 100));
    // A three-byte character that would straddle the limit goes entirely.
    const auto euros = DownloadName::from("x" + repeated("\xe2\x82\xac", 100)).numbered(1);
    // 1 + 66 × 3 = 199 bytes; a 67th character would make 202, past the 200 kept above.
    EXPECT_EQ(euros, "x" + repeated("\xe2\x82\xac", 66));
    EXPECT_LE(DownloadName::from(repeated("a", 400) + ".txt").numbered(99999).size(), 255u);
}

TEST(DownloadName, numbersBeforeTheLastExtension) {
    struct Case {
        std::string offered;
        std::string second;
    };
    // A final dot with nothing after it is no extension, so the number goes to the end.
    const Case cases[] = {
        {"photo.jpg", "photo 2.jpg"},
        {"notes", "notes 2"},
        {"a.tar.gz", "a.tar 2.gz"},
        {"trailing.", "trailing. 2"},
        {".profile", "File from iPhone 2.profile"},
    };
    for (const auto& c : cases) EXPECT_EQ(DownloadName::from(c.offered).numbered(2), c.second) << c.offered;
}
