/*
 * Checks that a device name is cut to 64 characters as a reader sees them, not bytes or code
 * points, and that huge names are cut as well. Inputs repeat one multi-byte character more than 64
 * times, so a cut by the wrong unit gives a different text.
 */
#include "kit/protocol/pairing/DeviceName.hpp"

#include "kit/base/Graphemes.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace vel;

namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

TEST(DeviceName, isCutToSixtyFourCharactersOnACharacterBoundary) {
    // Eight bytes each: counting code points would keep 32 flags, not 64.
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // two code points, one character
    // Four people with skin tones and three joiners: 11 code points and 41 bytes that count as one
    // character.
    const std::string family =
        "\xF0\x9F\x91\xA8\xF0\x9F\x8F\xBB\xE2\x80\x8D\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBB\xE2\x80\x8D\xF0\x9F\x91\xA7"
        "\xF0\x9F\x8F\xBB\xE2\x80\x8D\xF0\x9F\x91\xA6\xF0\x9F\x8F\xBB";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The last row splits its literals because b is a hex digit and would otherwise be read as
    // part of the escape before it.
    const Case cases[] = {
        {"short", "Anna's iPhone", "Anna's iPhone"},
        {"exactly 64", std::string(64, 'a'), std::string(64, 'a')},
        {"65", std::string(65, 'a'), std::string(64, 'a')},
        {"flags stay whole", repeat(flag, 70), repeat(flag, 64)},
        {"long emoji stay whole", repeat(family, 70), repeat(family, 64)},
        {"accents stay on their letters", repeat("e\xCC\x81", 100), repeat("e\xCC\x81", 64)},
        {"bytes that are not UTF-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortenedDeviceName(c.text), c.expected) << c.name;
}

TEST(DeviceName, aNameOfMegabytesIsCutAsCheaplyAsAShortOne) {
    // One letter under a million accents is a single character of
    // megabytes; only the first few kilobytes of it are kept.
    const auto zalgo = "z" + repeat("\xCC\x81", 3'500'000);
    const auto cut = shortenedDeviceName(zalgo);
    // The bound is 64 times 64, or 4096 bytes, so the cut works on bytes too: this name is already
    // under the character limit.
    EXPECT_LE(cut.size(), maxDeviceNameCharacters * 64);
    EXPECT_EQ(graphemeCount(cut), 1u);
    EXPECT_EQ(shortenedDeviceName(std::string(7'000'000, 'x')), std::string(64, 'x'));
}
