#include "host/engine/displays/DisplaySizer.hpp"
#include "tests/host/engine/displays/DisplayModesFixture.hpp"
#include "tests/support/FolderListing.hpp"
#include "tests/support/StandIns.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace vel::testing {
namespace {

struct DisplaySizerTest : DisplayModesFixture, ::testing::Test {
    DisplaySizerTest() {
        state->displays.push_back(FakeDisplayModes::display(7, "HDMI-1", {{2048, 1152}, {1920, 1080}, {1600, 900}}));
        state->displays.push_back(
            FakeDisplayModes::display(8, "DP-1", {{2560, 1440}, {1600, 900}, {1280, 720}}, false, 2048));
    }
    DisplaySizer sizer{*modes, ledger};
};

TEST_F(DisplaySizerTest, SwitchesRecordsAndRestores) {
    EXPECT_EQ(sizer.switchToLarger(7), (Size{1600, 900}));
    EXPECT_TRUE(sizer.isSwitched(7));
    EXPECT_EQ(current(0).width, 1600);
    // The record is on disk, private, before anything else happens.
    struct stat info {};
    ASSERT_EQ(stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Already switched: nothing changes, the first previous mode stays.
    EXPECT_EQ(sizer.switchToLarger(7), std::nullopt);
    EXPECT_EQ(sizer.switchToLarger(8), (Size{1600, 900}));

    // The exception keeps its mode; the others come back.
    EXPECT_TRUE(sizer.restore(7));
    EXPECT_EQ(current(1).width, 2560);
    EXPECT_TRUE(sizer.isSwitched(7));
    EXPECT_TRUE(sizer.restore(std::nullopt));
    EXPECT_EQ(current(0).width, 2048);
    EXPECT_FALSE(sizer.isSwitched(7));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(DisplaySizerTest, LeavesAModeSomeoneElseChose) {
    ASSERT_TRUE(sizer.switchToLarger(7));
    ASSERT_TRUE(modes->setMode(7, display(0).output.modes[1].id));  // the user picks 1920 × 1080
    EXPECT_FALSE(sizer.restore(std::nullopt));
    EXPECT_EQ(current(0).width, 1920);
    EXPECT_FALSE(sizer.isSwitched(7));
}

TEST_F(DisplaySizerTest, FailuresChangeNothing) {
    state->refuseSet = true;
    EXPECT_EQ(sizer.switchToLarger(7), std::nullopt);
    EXPECT_FALSE(sizer.isSwitched(7));
    EXPECT_FALSE(std::filesystem::exists(file()));
    state->refuseSet = false;
    // A display without a larger-looking mode, and one that does not exist.
    state->displays.push_back(FakeDisplayModes::display(9, "DP-2", {{1920, 1080}, {1280, 720}}));
    EXPECT_EQ(sizer.largerMode(9), std::nullopt);
    EXPECT_EQ(sizer.switchToLarger(9), std::nullopt);
    EXPECT_EQ(sizer.switchToLarger(99), std::nullopt);
    // A record that cannot be written: no switch either.
    std::filesystem::create_directories(folder.path / "run");
    std::filesystem::create_directory(file());
    EXPECT_EQ(sizer.switchToLarger(7), std::nullopt);
    EXPECT_EQ(current(0).width, 2048);
}

TEST_F(DisplaySizerTest, AKilledHostGetsItsModesBackAtTheNextStart) {
    ASSERT_TRUE(sizer.switchToLarger(7));
    ASSERT_TRUE(sizer.switchToLarger(8));
    ASSERT_TRUE(modes->setMode(8, display(1).output.modes[2].id));  // someone else's choice on DP-1
    // The host dies here; the next one reads what it left.
    ModeRestoreLedger next(file(), *modes, [](const std::string&) {});
    next.restoreLeftovers();
    EXPECT_EQ(current(0).width, 2048);
    EXPECT_EQ(current(1).width, 1280);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(DisplaySizerTest, AnUnreadableRecordIsKeptAside) {
    std::filesystem::create_directories(folder.path / "run");
    { std::ofstream(file()) << "{not json"; }
    ledger.restoreLeftovers();
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_FALSE(keptAsideCopies(folder.path / "run", "display-restore").empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("kept aside"), std::string::npos);
}

// Entries of a killed host may stand in a record this run cannot read: it
// is neither replaced nor deleted, and no display is switched meanwhile.
TEST_F(DisplaySizerTest, ARecordThatCannotBeReadIsLeftAloneAndNothingIsSwitched) {
    std::filesystem::create_directories(folder.path / "run");
    placeStandIn(file(), StandIn::failingFile);
    const auto before = nodeAt(file());
    ledger.restoreLeftovers();
    EXPECT_EQ(sizer.switchToLarger(7), std::nullopt);
    EXPECT_EQ(current(0).width, 2048);
    EXPECT_EQ(nodeAt(file()), before);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("not used"), std::string::npos);
}

TEST(ModeRestoreRecord, RoundTrips) {
    ModeRestoreRecord record{{{":1", "DUMMY0", OutputMode{5, "2048x1152", 2048, 1152, 59.95, true},
                               OutputMode{9, "790x1710_velmora", 790, 1710, 59.9, true},
                               {OutputMode{9, "790x1710_velmora", 790, 1710, 59.9, true}}}}};
    EXPECT_EQ(VelJSON::decode<ModeRestoreRecord>(VelJSON::encode(record)), record);
}

}  // namespace
}  // namespace vel::testing
