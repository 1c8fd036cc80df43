/*
 * Checks the HID usage tables against values written out by hand. The first test unrolls rows of
 * consecutive usages into a map and sweeps a range wider than the table, so a missing key and an
 * unwanted extra key both fail. The second test probes the media usages and both ends of the
 * letter range.
 */
#include "kit/client/HIDKeyMap.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace vel;

namespace {

TEST(HIDKeyMap, mapsEachUsageRowToTheMacKeysAtTheSamePlaces) {
    struct Row {
        const char* keys;
        int firstUsage;
        std::vector<std::uint16_t> codes;
    };
    const Row rows[] = {
        {"A-Z", 4, {0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6}},
        {"1-9, 0", 30, {18, 19, 20, 21, 23, 22, 26, 28, 25, 29}},
        {"return to slash", 40, {36, 53, 51, 48, 49, 27, 24, 33, 30, 42, 42, 41, 39, 50, 43, 47, 44}},
        {"F1-F12", 58, {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111}},
        {"insert to page down", 73, {114, 115, 116, 117, 119, 121}},
        {"arrows", 79, {124, 123, 125, 126}},
        {"keypad clear to enter", 83, {71, 75, 67, 78, 69, 76}},
        {"keypad digits", 89, {83, 84, 85, 86, 87, 88, 89, 91, 92, 82}},
        {"keypad point, ISO section", 99, {65, 10}},
        {"keypad equals", 103, {81}},
        {"F13-F20", 104, {105, 107, 113, 106, 64, 79, 80, 90}},
        {"Ro", 135, {94}},
        {"Yen", 137, {93}},
        {"Kana, Eisu", 144, {104, 102}},
        {"modifiers", 224, {59, 56, 58, 55, 62, 60, 61, 54}},
    };
    // A row's codes sit at consecutive usages from firstUsage: in "1-9, 0" the tenth code, 29,
    // lands on 30 + 9 = 39.
    std::map<int, std::uint16_t> expected;
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.codes.size(); ++i) expected[row.firstUsage + static_cast<int>(i)] = row.codes[i];
    // An overlap between two rows would overwrite an entry and leave fewer than 114, so this
    // guards the table itself.
    EXPECT_EQ(expected.size(), 114u);
    // The sweep starts below zero and runs past the last row, which ends at 231.
    for (int usage = -1; usage <= 300; ++usage) {
        const auto found = expected.find(usage);
        if (found == expected.end())
            EXPECT_EQ(HIDKeyMap::macKeyCode(usage), std::nullopt) << "usage " << usage;
        else
            EXPECT_EQ(HIDKeyMap::macKeyCode(usage), found->second) << "usage " << usage;
    }
    // Named once: caps lock, print screen, scroll lock, pause and the media usages have no key.
    for (int usage : {HIDKeyMap::capsLockUsage, 70, 71, 72, 127, 128, 129})
        EXPECT_EQ(HIDKeyMap::macKeyCode(usage), std::nullopt) << "usage " << usage;
    EXPECT_EQ(HIDKeyMap::capsLockUsage, 57);
}

TEST(HIDKeyMap, mediaAndLetterUsages) {
    EXPECT_EQ(HIDKeyMap::media(0x7F), MediaKey::mute);
    EXPECT_EQ(HIDKeyMap::media(0x80), MediaKey::volumeUp);
    EXPECT_EQ(HIDKeyMap::media(0x81), MediaKey::volumeDown);
    for (int usage : {0x7E, 0x82, 0, 57, -1}) EXPECT_EQ(HIDKeyMap::media(usage), std::nullopt) << usage;
    // Letters are 4 to 29, so 3 and 30 below are the nearest misses.
    for (int usage : {4, 17, 29}) EXPECT_TRUE(HIDKeyMap::isLetter(usage)) << usage;
    for (int usage : {3, 30, 0, -4, 224}) EXPECT_FALSE(HIDKeyMap::isLetter(usage)) << usage;
}

}  // namespace
