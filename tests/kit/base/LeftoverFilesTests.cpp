/*
 * Checks the sweep that deletes leftover files from a folder. A predicate on the name picks the
 * candidates, and removeLeftovers reports how many it removed and which it left alone, with a
 * reason for each. From that report logLine makes one line of text, or none if there is nothing to
 * tell. The helpers create files, hold a lock as a writer would, and look at what is still there.
 */
#include "kit/base/LeftoverFiles.hpp"

#include "kit/base/UniqueFd.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

using namespace vel;
using namespace vel::testing;

namespace {

bool endsInLeft(std::string_view name) { return name.ends_with(".left"); }

void put(const std::filesystem::path& file, const std::string& text = "left") { std::ofstream(file) << text; }

// An exclusive flock on `file` through an open description of its own, as a
// writer in another process, or elsewhere in this one, holds it.
UniqueFd lockedOpen(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    // LOCK_NB makes a lock that is already held fail at once instead of hanging the test. The
    // function returns a value, so it can't use ASSERT and aborts instead.
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) std::abort();
    return fd;
}

bool present(const std::filesystem::path& path) {
    std::error_code ignored;
    // The link itself is examined, not its target, so a symbolic link counts as present even if it
    // leads nowhere.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}  // namespace

TEST(LeftoverFiles, removesMatchingFilesNobodyHoldsAndKeepsLockedOnes) {
    TempFolder temp;
    put(temp.path / "a.left");
    put(temp.path / "b.left");
    put(temp.path / "c.kept");
    // The descriptor has to stay open during the first sweep, since closing it gives up the lock.
    auto writer = lockedOpen(temp.path / "b.left");

    const auto first = removeLeftovers(temp.path, endsInLeft);
    EXPECT_EQ(first.removed, 1u);
    // The locked file matches the predicate but is in neither result: it isn't counted as removed,
    // nor named as left alone.
    EXPECT_TRUE(first.leftAlone.empty());
    EXPECT_FALSE(present(temp.path / "a.left"));
    EXPECT_TRUE(present(temp.path / "b.left")) << "a file that is being written is never taken";
    EXPECT_TRUE(present(temp.path / "c.kept"));
    EXPECT_EQ(first.logLine(temp.path, "Scraps"), "Scraps in " + temp.path.string() + ": 1 removed.");

    // Once its writer is gone, nothing holds it.
    writer.reset();
    EXPECT_EQ(removeLeftovers(temp.path, endsInLeft).removed, 1u);
    EXPECT_FALSE(present(temp.path / "b.left"));
    EXPECT_TRUE(present(temp.path / "c.kept"));

    const auto none = removeLeftovers(temp.path, endsInLeft);
    EXPECT_EQ(none.removed, 0u);
    EXPECT_EQ(none.logLine(temp.path, "Scraps"), std::nullopt);
}

TEST(LeftoverFiles, leavesAloneAndNamesWhatIsNotARegularFile) {
    TempFolder temp;
    const auto folder = temp.path / "in";
    // Creates "in" as well as the directory inside it, whose name matches the predicate.
    std::filesystem::create_directories(folder / "dir.left");
    // The link's target lies outside the swept folder, so a sweep that followed the link would
    // show up as a loss here.
    put(temp.path / "outside.left", "keep");
    std::filesystem::create_symlink(temp.path / "outside.left", folder / "link.left");
    // A FIFO would stall an open that waits for its writer.
    ASSERT_EQ(::mkfifo((folder / "pipe.left").c_str(), 0600), 0);

    const auto sweep = removeLeftovers(folder, endsInLeft);
    EXPECT_EQ(sweep.removed, 0u);
    std::vector<std::string> left = sweep.leftAlone;
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"dir.left (not a regular file)", "link.left (not a regular file)",
                                              "pipe.left (not a regular file)"}));
    for (const char* name : {"dir.left", "link.left", "pipe.left"}) EXPECT_TRUE(present(folder / name)) << name;
    EXPECT_TRUE(present(temp.path / "outside.left"));
    const auto line = sweep.logLine(folder, "Scraps");
    // The line is optional and is dereferenced below, so the test stops here if there is none.
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("Scraps in " + folder.string() + ": 0 removed; 3 left alone: "))
        << *line;

    // A missing folder holds nothing; one that cannot be read is said so.
    EXPECT_EQ(removeLeftovers(temp.path / "missing", endsInLeft).logLine(temp.path / "missing", "Scraps"),
              std::nullopt);
    // A regular file given as the folder provokes the error. The text names the path passed to
    // logLine, here "x", not the one that was swept.
    EXPECT_EQ(removeLeftovers(temp.path / "outside.left", endsInLeft).logLine(temp.path / "x", "Scraps"),
              "Scraps in " + (temp.path / "x").string() + ": couldn't look (Not a directory).");
}

// Another user's file in a folder both may write to (a shared download
// folder) is theirs to remove.
TEST(LeftoverFiles, leavesAnotherUsersFileAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempFolder temp;
    put(temp.path / "theirs.left");
    // The sweep runs as root, whom file permissions wouldn't stop, so the file survives only if
    // its owner is looked at.
    ASSERT_EQ(::chown((temp.path / "theirs.left").c_str(), 65534, 65534), 0);
    const auto sweep = removeLeftovers(temp.path, endsInLeft);
    EXPECT_EQ(sweep.removed, 0u);
    EXPECT_EQ(sweep.leftAlone, std::vector<std::string>{"theirs.left (another user's)"});
    EXPECT_TRUE(present(temp.path / "theirs.left"));
}
