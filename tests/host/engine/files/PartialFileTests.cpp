#include "host/engine/files/PartialFile.hpp"

#include "tests/support/FolderListing.hpp"
#include "tests/support/KilledChild.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace vel;
using namespace vel::testing;

// A host that starts after one that was killed mid-transfer, or beside one
// that shares its download folder, removes only the partial files nobody
// writes any more: never one being written, by another process or by itself.
TEST(PartialFile, aSweepTakesWhatAKilledWriterLeftAndNothingBeingWritten) {
    TempFolder temp;
    const auto folder = temp.path / "Downloads";
    auto ours = PartialFile::create(folder);
    ours.append(bytesOf("ours"));
    const auto ourName = *folderListing(folder).begin();
    for (const char* lookAlike : {".velmora-0123456789abcde.part", ".velmora-0123456789ABCDEF.part",
                                  ".velmora-0123456789abcdef.part.jpg", "velmora-0123456789abcdef.part",
                                  ".velmora-0123456789abcdeg.part"}) {
        std::ofstream(folder / lookAlike) << "someone's";
    }
    const auto before = folderListing(folder);

    KilledChild other([&](const std::function<void()>& stop) {
        auto theirs = PartialFile::create(folder);
        theirs.append(bytesOf("half a file"));
        stop();
    });
    ASSERT_TRUE(other.reached());
    const auto whileBothWrite = folderListing(folder);
    ASSERT_EQ(whileBothWrite.size(), before.size() + 1);

    const auto sweep = PartialFile::removeAbandoned(folder);
    EXPECT_EQ(sweep.removed, 0u);
    EXPECT_TRUE(sweep.leftAlone.empty());
    EXPECT_EQ(folderListing(folder), whileBothWrite);

    ASSERT_TRUE(other.kill());
    EXPECT_EQ(PartialFile::removeAbandoned(folder).removed, 1u);
    EXPECT_EQ(folderListing(folder), before);

    EXPECT_EQ(ours.save(DownloadName::from("ours.txt")), "ours.txt");
    EXPECT_EQ(PartialFile::removeAbandoned(folder).removed, 0u);
    auto saved = before;
    saved.erase(ourName);
    saved.insert("ours.txt");
    EXPECT_EQ(folderListing(folder), saved);
}
