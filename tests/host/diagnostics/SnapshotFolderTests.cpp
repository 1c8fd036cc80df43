/*
 * Checks drawIntoFolder by its return code, its message and the files on disk: a draw that returns
 * 0 succeeds only if it leaves a new or changed picture in the folder. Temporary folders hold the
 * pictures and string streams catch the messages.
 */
#include "host/diagnostics/SnapshotFolder.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vel;
using vel::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

void writePicture(const fs::path& file) { std::ofstream(file, std::ios::binary) << "\x89PNG"; }

}  // namespace

TEST(SnapshotFolder, succeedsOnlyWhenAPictureWasWrittenIntoAFolderItCouldMake) {
    TempFolder home;
    const auto folder = home.path / "made" / "here";
    std::ostringstream err;
    EXPECT_EQ(drawIntoFolder("--room-snapshot", folder, [&] { return writePicture(folder / "a.png"), 0; }, err), 0);
    EXPECT_TRUE(fs::exists(folder / "a.png"));
    EXPECT_EQ(err.str(), "");

    // Drawn again over the same name: a changed picture counts.
    fs::last_write_time(folder / "a.png", fs::last_write_time(folder / "a.png") - std::chrono::hours(1));
    // The file's time was set back an hour, so this rewrite gives it a clearly later one even
    // where file times are coarse.
    EXPECT_EQ(drawIntoFolder("--room-snapshot", folder, [&] { return writePicture(folder / "a.png"), 0; }, err), 0);

    // Nothing new: the old picture is no proof of this run.
    EXPECT_EQ(drawIntoFolder("--room-snapshot", folder, [] { return 0; }, err), 1);
    // The same stream served the two draws before, so the exact match also shows they added
    // nothing.
    EXPECT_EQ(err.str(), "Velmora Host: --room-snapshot wrote no picture into " + folder.string() + "\n");
}

TEST(SnapshotFolder, aFolderThatCannotBeMadeOrAFailedDrawEndsWithItsOwnLine) {
    TempFolder home;
    // A plain file stands where a parent folder is needed, so the folder below it can't be made.
    std::ofstream(home.path / "file") << "x";
    std::ostringstream err;
    bool drew = false;
    EXPECT_EQ(drawIntoFolder("--menu-snapshot", home.path / "file" / "below", [&] { return drew = true, 0; }, err), 1);
    EXPECT_FALSE(drew);
    EXPECT_EQ(err.str().rfind("Velmora Host: --menu-snapshot couldn't make the folder " +
                                  (home.path / "file" / "below").string() + ": ",
                              0),
              0u)
        << err.str();

    std::ostringstream quiet;
    EXPECT_EQ(drawIntoFolder("--window-snapshot", home.path, [] { return 3; }, quiet), 3);
    EXPECT_EQ(quiet.str(), "") << "the draw said why itself";
}
