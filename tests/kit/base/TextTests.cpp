/*
 * Checks the text helpers at the base of the library with tables of literal inputs and expected
 * outputs: UTF-8 decoding and trimming, the date form, log escaping and number parsing. A parser
 * that refuses its input returns an empty optional, so refusals are tested through has_value,
 * while decoding and escaping return text for whatever bytes they get. The tests share no data of
 * their own, but the log sink is global, so the test that installs one also takes it away.
 */
#include "kit/base/DateText.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Unicode.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace std::chrono;

// A maximal subpart is the longest run of bytes that could still begin a valid sequence, and each
// run becomes one U+FFFD. E2 82 could begin one, so the pair gives a single mark. ED allows no A0
// after it and F4 allows no 90, so there each byte stands alone and gives its own mark.
TEST(Unicode, lossyDecodingReplacesMaximalSubparts) {
    struct Case {
        Bytes input;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {{0xFF, 0xFE}, fffd + fffd},
        {{'a', 0xE2, 0x82, 'b'}, "a" + fffd + "b"},                 // truncated three-byte sequence: one
        {{0xE2, 0x82, 0xAC}, "\xE2\x82\xAC"},                        // the euro sign passes
        {{0xED, 0xA0, 0x80}, fffd + fffd + fffd},                    // a surrogate is three
        {{0xC0, 0xAF}, fffd + fffd},                                 // overlong
        {{0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},              // U+1F600
        {{0xF4, 0x90, 0x80, 0x80}, fffd + fffd + fffd + fffd},       // above U+10FFFF
        {{0xF0, 0x9F, 0x98}, fffd},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUTF8Lossy(c.input), c.expected) << hexString(c.input);
        // Whatever came in, the decoded text must itself pass the validity check, so callers can
        // hand it on as UTF-8.
        EXPECT_TRUE(isValidUTF8(decodeUTF8Lossy(c.input)));
    }
}

TEST(Unicode, trimsUnicodeWhiteSpaceAndNewlinesAtBothEnds) {
    EXPECT_EQ(trimWhitespaceAndNewlines("  host \r\n"), "host");
    EXPECT_EQ(trimWhitespaceAndNewlines("\xC2\xA0\xE3\x80\x80x y\xE2\x80\xA8"), "x y");  // NBSP, ideographic, LS
    EXPECT_EQ(trimWhitespaceAndNewlines(" \t\n "), "");
    EXPECT_EQ(trimWhitespaceAndNewlines(""), "");
    // The literal is split before the a because a hex escape takes every hex digit that follows,
    // and a is one.
    EXPECT_EQ(trimWhitespaceAndNewlines("\xC2\x85" "a\xC2\x85"), "a");  // NEL
    EXPECT_EQ(trimWhitespaceAndNewlines("a\xE2\x80\x8B"), "a\xE2\x80\x8B");  // zero width space is not white space
    // Trimming does not repair: FF is no white space, so it stops the trim on both sides and stays
    // as it was.
    EXPECT_EQ(trimWhitespaceAndNewlines(" \xFF "), "\xFF");
}

TEST(DateText, writesAndReadsExactlyOneForm) {
    const Date date = sys_days{2026y / December / 16} + 7h + 5min + 9s;
    EXPECT_EQ(formatDate(date), "2026-12-16T07:05:09Z");
    EXPECT_EQ(parseDate("2026-12-16T07:05:09Z"), date);
    EXPECT_EQ(parseDate("1970-01-01T00:00:00Z"), Date{});
    // Each text departs from the one form in a single respect. The thirtieth of February has the
    // right shape but names no day, so the fields are checked against the calendar as well as the
    // layout.
    for (const char* bad : {"2026-12-16T07:05:09.5Z", "2026-12-16T07:05:09+00:00", "2026-12-16t07:05:09z",
                            "2026-02-30T00:00:00Z", "2026-12-16T24:00:00Z", "2026-12-16T07:60:00Z",
                            "2026-12-16 07:05:09Z", "2026-1-16T07:05:09Z", "", "2026-12-16T07:05:09"}) {
        EXPECT_FALSE(parseDate(bad).has_value()) << bad;
    }
}

TEST(Log, escapesWhatCouldChangeHowALineReads) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"Anna's\nphone\x1b[31m", "Anna's\\nphone\\x1b[31m"},
        {"plain ü, 日本, 🙂", "plain ü, 日本, 🙂"},
        {"tab\there\r\\", "tab\\there\\r\\\\"},
        {"del\x7f", "del\\x7f"},
        // C1 controls: U+0085 and U+009B (a terminal's single-byte CSI).
        {"a\xC2\x85" "b\xC2\x9B" "31m", "a\\u0085b\\u009b31m"},
        // Just outside the C1 range stays.
        {"\xC2\xA0", "\xC2\xA0"},
        // Direction overrides, isolates, zero-width and invisible characters.
        {"evil\xE2\x80\xAEgpj.exe", "evil\\u202egpj.exe"},
        {"\xE2\x81\xA6x\xE2\x81\xA9", "\\u2066x\\u2069"},
        {"\xE2\x80\x8B\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA0\xEF\xBB\xBF",
         "\\u200b\\u200f\\u202a\\u2060\\ufeff"},
        // Neighbours of those ranges stay.
        {"\xE2\x80\x90\xE2\x80\xAF\xE2\x81\xAA", "\xE2\x80\x90\xE2\x80\xAF\xE2\x81\xAA"},
        // Bytes that are not UTF-8, such as a lone 0x9B.
        {"x\x9By\xC2", "x\\x9by\\xc2"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(Log::escaped(c.text), c.expected) << c.expected;
}

TEST(Log, sinkSeesEveryLineWithItsCategory) {
    std::vector<std::string> seen;
    Log::setSink([&](std::string_view category, std::string_view line) {
        // Joins copies of both views, since the list is read after the call that lent them has
        // returned.
        seen.push_back(std::string(category) + ":" + std::string(line));
    });
    Log::engine("ready");
    Log::menu("shown");
    // An empty function takes the sink away. It has to go before the test returns, because the
    // lambda refers to the local list; the line logged next shows that nothing arrives any more.
    Log::setSink({});
    Log::engine("after");
    EXPECT_EQ(seen, (std::vector<std::string>{"engine:ready", "menu:shown"}));
}

#include "kit/base/NumberText.hpp"

TEST(NumberText, wholeTextIntegersAndDoubles) {
    EXPECT_EQ(parseInteger<std::uint16_t>("65535"), 65535);
    EXPECT_EQ(parseInteger<std::uint16_t>("+1"), 1);
    // A minus sign is accepted for an unsigned type as long as the value is zero; -1 is refused
    // below.
    EXPECT_EQ(parseInteger<std::uint16_t>("-00"), 0);
    for (const char* bad : {"65536", "-1", "", "+", "-", "+-1", " 1", "1 ", "0x10", "1.0"})
        EXPECT_FALSE(parseInteger<std::uint16_t>(bad).has_value()) << bad;
    // The lowest value has a magnitude of 2^63, one more than the largest positive int64 can hold,
    // so reading the digits as a positive int64 and negating would lose it.
    EXPECT_EQ(parseInteger<std::int64_t>("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(parseInteger<std::int64_t>("-9223372036854775809").has_value());
    EXPECT_FALSE(parseInteger<std::int64_t>("9223372036854775808").has_value());
    EXPECT_EQ(parseDouble("2.5"), 2.5);
    EXPECT_EQ(parseDouble("1e3"), 1000);
    EXPECT_EQ(parseDouble("+2.5"), 2.5);
    EXPECT_EQ(parseDouble("-0.5"), -0.5);
    // Typed seconds are decimal: "0x3" or "3abc" is a typo, never three.
    for (const char* bad : {" 1", "1 ", "1x", "3abc", "0x3", "1e999", "", "+", "++1", "+-1"})
        EXPECT_FALSE(parseDouble(bad).has_value()) << bad;
}
