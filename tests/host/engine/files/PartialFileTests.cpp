#include "host/engine/files/PartialFile.hpp"

#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

using namespace vel;
using namespace vel::testing;

namespace {

std::set<std::string> listing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

}  // namespace

// A host that starts beside another one sharing the download folder, or
// after one that was killed mid-transfer, removes only the partial files
// nobody writes any more: never one being written, by another process or
// by this one.
TEST(PartialFile, aSweepTakesWhatAKilledWriterLeftAndNothingBeingWritten) {
    TempFolder temp;
    const auto folder = temp.path / "Downloads";
    auto ours = PartialFile::create(folder);
    ours.append(bytesOf("ours"));
    const auto ourName = *listing(folder).begin();
    for (const char* lookAlike : {".velmora-0123456789abcde.part", ".velmora-0123456789ABCDEF.part",
                                  ".velmora-0123456789abcdef.part.jpg", "velmora-0123456789abcdef.part",
                                  ".velmora-0123456789abcdeg.part"}) {
        std::ofstream(folder / lookAlike) << "someone's";
    }
    const auto before = listing(folder);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto theirs = PartialFile::create(folder);
        theirs.append(bytesOf("half a file"));
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other writer never started";
    ::close(ready[0]);
    const auto whileBothWrite = listing(folder);
    ASSERT_EQ(whileBothWrite.size(), before.size() + 1);

    const auto sweep = PartialFile::removeAbandoned(folder);
    EXPECT_EQ(sweep.removed, 0u);
    EXPECT_TRUE(sweep.leftAlone.empty());
    EXPECT_EQ(listing(folder), whileBothWrite);

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(PartialFile::removeAbandoned(folder).removed, 1u);
    EXPECT_EQ(listing(folder), before);

    EXPECT_EQ(ours.save(DownloadName::from("ours.txt")), "ours.txt");
    EXPECT_EQ(PartialFile::removeAbandoned(folder).removed, 0u);
    auto saved = before;
    saved.erase(ourName);
    saved.insert("ours.txt");
    EXPECT_EQ(listing(folder), saved);
}
