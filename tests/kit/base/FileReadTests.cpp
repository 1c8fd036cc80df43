#include "kit/base/AtomicFile.hpp"
#include "kit/base/FileRead.hpp"
#include "kit/base/KeepAside.hpp"
#include "tests/support/StandIns.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace vel;
using namespace vel::testing;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& text) { replaceFileAtomically(path, bytesOf(text), 0600); }

}  // namespace

// Only "no such file" is nothing: whatever else stands at the path is told
// apart, before a byte is read and without waiting.
TEST(FileRead, tellsMissingFromWhatCannotOrMustNotBeRead) {
    TempFolder folder;
    const auto at = [&](const char* name) { return folder.path / name; };
    write(at("small"), "hello");
    write(at("empty"), "");
    write(at("at-limit"), std::string(16, 'x'));
    write(at("over-limit"), std::string(17, 'x'));
    placeStandIn(at("huge"), StandIn::hugeFile);
    placeStandIn(at("folder"), StandIn::folder);
    placeStandIn(at("fifo"), StandIn::fifo);
    placeStandIn(at("socket"), StandIn::socket);
    fs::create_symlink(at("small"), at("link"));
    fs::create_symlink(at("nowhere"), at("dangling"));

    using O = FileRead::Outcome;
    struct Case {
        fs::path path;
        FileLinks links;
        O outcome;
        std::optional<std::string> bytes;
        std::string problem;  // a part of it
    };
    const Case cases[] = {
        {at("small"), FileLinks::follow, O::read, "hello", ""},
        {at("empty"), FileLinks::follow, O::read, "", ""},
        {at("at-limit"), FileLinks::follow, O::read, std::string(16, 'x'), ""},
        {at("absent"), FileLinks::follow, O::missing, std::nullopt, ""},
        // A link to nothing is the user's: whoever writes in its place takes it away.
        {at("dangling"), FileLinks::follow, O::unreadable, std::nullopt, "dangling is a symbolic link to nothing"},
        {at("link"), FileLinks::follow, O::read, "hello", ""},
        {at("link"), FileLinks::refuse, O::notRegular, std::nullopt, "link is a symbolic link, not a regular file"},
        {at("over-limit"), FileLinks::follow, O::tooLarge, std::nullopt, "over-limit is 17 bytes, more than the 16 bytes"},
        {at("huge"), FileLinks::follow, O::tooLarge, std::nullopt, "huge is 300 MiB, more than the 16 bytes"},
        {at("folder"), FileLinks::follow, O::notRegular, std::nullopt, "folder is a folder, not a regular file"},
        {at("fifo"), FileLinks::follow, O::notRegular, std::nullopt, "fifo is a FIFO, not a regular file"},
        {at("socket"), FileLinks::follow, O::notRegular, std::nullopt, "socket is a socket, not a regular file"},
        // A path through a file, and a file whose every read fails (for root too).
        {at("small") / "inside", FileLinks::follow, O::unreadable, std::nullopt, "small/inside: Not a directory"},
        {"/proc/self/mem", FileLinks::follow, O::unreadable, std::nullopt, "Couldn't read /proc/self/mem: Input/output error"},
    };
    for (const auto& c : cases) {
        const auto found = readWholeFile(c.path, 16, c.links);
        EXPECT_EQ(found.outcome, c.outcome) << c.path;
        EXPECT_EQ(found.contents(), c.bytes ? std::optional(bytesOf(*c.bytes)) : std::nullopt) << c.path;
        EXPECT_NE(found.problem.find(c.problem), std::string::npos) << c.path << ": " << found.problem;
        EXPECT_EQ(found.problem.empty(), c.outcome == O::read || c.outcome == O::missing) << c.path;
    }
    // The refusals left everything where it was.
    EXPECT_EQ(nodeAt(at("huge"))->size, static_cast<off_t>(hugeFileSize));
    EXPECT_TRUE(fs::is_fifo(at("fifo")));

    // A file that states no size (as those in /proc) is read to its end, up to the limit.
    const auto commandLine = readWholeFile("/proc/self/cmdline", 1 << 20);
    ASSERT_TRUE(commandLine.found());
    EXPECT_GT(commandLine.bytes.size(), 0u);
    EXPECT_EQ(readWholeFile("/proc/self/cmdline", 1).outcome, O::tooLarge);
}

// A mode-000 file: root reads it, so as root the reader runs in a child
// that has given up root first.
TEST(FileRead, aFileThisUserMayNotReadIsUnreadableNotMissing) {
    TempFolder folder;
    const auto file = folder.path / "private.json";
    write(file, "{}");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    const auto check = [&] {
        const auto found = readWholeFile(file, 1024);
        return found.outcome == FileRead::Outcome::unreadable &&
               found.problem == "Couldn't read " + file.string() + ": Permission denied";
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    ASSERT_EQ(::chmod(folder.path.c_str(), 0711), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not told unreadable; 2: could not give up root";
}

TEST(KeepAside, movesUnreadUnderAFreeNameAndNeverOverAnEarlierCopy) {
    TempFolder folder;
    const auto file = folder.path / "defaults.json";
    std::vector<fs::path> kept;
    for (int round = 0; round < 3; ++round) {
        write(file, "{broken " + std::to_string(round));
        ::chmod(file.c_str(), 0644);
        kept.push_back(keepFileAside(file, "defaults"));
        EXPECT_FALSE(fs::exists(file));
    }
    placeStandIn(file, StandIn::hugeFile);
    kept.push_back(keepFileAside(file, "defaults"));
    EXPECT_EQ(nodeAt(kept.back())->size, static_cast<off_t>(hugeFileSize));

    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_TRUE(kept[i].filename().string().starts_with("defaults.damaged-")) << kept[i];
        EXPECT_EQ(kept[i].extension(), ".json");
        struct stat info {};
        ASSERT_EQ(::stat(kept[i].c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << kept[i];
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(kept[i], kept[j]);
    }
    // Three copies made within a second or two: each still holds its own bytes.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(readWholeFile(kept[round], 64).contents(), bytesOf("{broken " + std::to_string(round)));

    write(file, "new");
    EXPECT_FALSE(moveAsideUnlessTaken(file, kept[0]));
    EXPECT_EQ(readWholeFile(file, 64).contents(), bytesOf("new"));
    EXPECT_THROW(moveAsideUnlessTaken(folder.path / "absent", folder.path / "elsewhere"), FileError);
}
