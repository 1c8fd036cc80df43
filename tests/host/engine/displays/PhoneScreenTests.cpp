/*
 * Checks how a phone's aspect becomes a screen size, and how a mode of that size is created on an
 * output, shown and taken away again. The sizing is plain arithmetic and is tested without
 * displays. The other tests run PhoneScreen against fake modes and a restore ledger from the
 * fixture, then compare three things: the current mode, the ids of deleted modes and the record
 * file. A shown shape has to be on record until it is undone, so that a later start can undo it
 * instead.
 */
#include "host/engine/displays/PhoneScreen.hpp"
#include "kit/base/AtomicFile.hpp"
#include "tests/host/engine/displays/DisplayModesFixture.hpp"
#include "tests/support/FileBytes.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vel::testing {
namespace {

TEST(PhoneScreenSize, FitsTheBudgetInEvenSides) {
    struct Case {
        bool largerText;
        Size aspect;
        Size expected;
    };
    // Turning the aspect swaps the sides of the result. At 100:1 the long side stops at 2400,
    // leaving 2400 / 100 = 24 for the other. A zero or negative side gives 1440 × 900, with larger
    // text or without.
    const std::vector<Case> cases{
        {false, {2532, 1170}, {1710, 790}}, {true, {2532, 1170}, {1374, 636}}, {false, {1170, 2532}, {790, 1710}},
        {false, {100, 1}, {2400, 24}},      {false, {0, 800}, {1440, 900}},    {true, {800, -1}, {1440, 900}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PhoneScreen::screenSize(c.largerText, c.aspect.width, c.aspect.height), c.expected)
            << c.aspect.width << "x" << c.aspect.height << (c.largerText ? " larger" : "");
    }
    for (double w = 1; w < 5000; w *= 1.7) {
        for (double h = 1; h < 5000; h *= 1.9) {
            // `w > h` doubles as the larger text flag, so wide shapes are tried with it and tall
            // or square ones without.
            const auto size = PhoneScreen::screenSize(w > h, w, h);
            EXPECT_EQ(std::fmod(size.width, 2), 0);
            EXPECT_EQ(std::fmod(size.height, 2), 0);
            EXPECT_LE(std::max(size.width, size.height), 2400);
        }
    }
}

struct PhoneScreenTest : DisplayModesFixture, ::testing::Test {
    PhoneScreenTest() {
        // Ids 3 and 4 stand at indexes 0 and 1, the numbers that current() takes.
        state->displays.push_back(FakeDisplayModes::display(3, "DUMMY0", {{1280, 800}}, true));
        state->displays.push_back(FakeDisplayModes::display(4, "eDP-1", {{1920, 1200}}, false, 1280));
    }
    PhoneScreen screen{*modes, ledger};
};

TEST_F(PhoneScreenTest, ShapesAVirtualOutputAndPutsItBack) {
    ASSERT_TRUE(screen.available(3));
    const auto original = current(0);
    ASSERT_TRUE(screen.show(3, {790, 1710}));
    EXPECT_EQ(screen.displayID(), 3u);
    EXPECT_EQ(current(0).width, 790);
    EXPECT_EQ(current(0).height, 1710);
    EXPECT_TRUE(std::filesystem::exists(file()));
    const auto created = current(0).id;

    screen.remove();
    EXPECT_EQ(current(0), original);
    EXPECT_EQ(state->deleted, std::vector<std::uint32_t>{created});
    EXPECT_EQ(screen.displayID(), std::nullopt);
    EXPECT_EQ(screen.points(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file()));
    screen.remove();  // nothing shown: nothing happens
    EXPECT_EQ(state->deleted.size(), 1u);
}

TEST_F(PhoneScreenTest, ReusesASizeWithinFourPercent) {
    ASSERT_TRUE(screen.show(3, {1000, 500}));
    const int sets = state->sets;
    // 1030 / 1000 is 3 % off and 510 / 500 is 2 %, so the shown mode serves: no further set, and
    // points() keeps the size shown, not the one asked for. The 1050 below is 5 % off and needs a
    // new mode.
    EXPECT_TRUE(screen.show(3, {1030, 510}));
    EXPECT_EQ(state->sets, sets);
    EXPECT_EQ(screen.points(), (Size{1000, 500}));
    const auto first = current(0).id;
    EXPECT_TRUE(screen.show(3, {1050, 500}));
    EXPECT_EQ(current(0).width, 1050);
    // The mode it replaced is gone, and only the new one is on record.
    EXPECT_EQ(state->deleted, std::vector<std::uint32_t>{first});
    const auto record = VelJSON::decode<ModeRestoreRecord>(*fileBytes(file()));
    ASSERT_EQ(record.entries.size(), 1u);
    EXPECT_EQ(record.entries[0].created.size(), 1u);
    // Still the mode from before the first show, not the 1000 × 500 in between; otherwise a
    // restore would end on a mode that has been deleted.
    EXPECT_EQ(record.entries[0].previous->width, 1280);
}

TEST_F(PhoneScreenTest, IsNotAvailableOnAPanelOrWhenRefused) {
    EXPECT_FALSE(screen.available(4));
    EXPECT_FALSE(screen.show(4, {790, 1710}));
    EXPECT_EQ(current(1).width, 1920);
    state->refuseSet = true;
    EXPECT_FALSE(screen.show(3, {790, 1710}));
    EXPECT_EQ(screen.displayID(), std::nullopt);
    // The refusal comes after the mode was created, so show has to delete it again. The count of
    // one also covers the panel above, where nothing was deleted.
    EXPECT_EQ(state->deleted.size(), 1u);  // the mode made for it went again
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PhoneScreenTest, AKilledHostGetsTheShapeUndoneAtTheNextStart) {
    ASSERT_TRUE(screen.show(3, {790, 1710}));
    const auto created = current(0).id;
    // A second ledger on the same file and the same fake modes stands for the next host; `screen`
    // is not asked to remove anything.
    ModeRestoreLedger next(file(), *modes, [](const std::string&) {});
    next.restoreLeftovers();
    EXPECT_EQ(current(0).width, 1280);
    EXPECT_EQ(state->deleted, std::vector<std::uint32_t>{created});
    EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
}  // namespace vel::testing
