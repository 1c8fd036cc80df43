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

// A file large enough to be flushed several times while it is written is
// saved whole, in order, once the last of those flushes is over; and one
// dropped while a flush runs still goes.
TEST(PartialFile, aFileFlushedAsItGrowsIsSavedWhole) {
    TempFolder temp;
    const auto folder = temp.path / "Downloads";
    constexpr std::size_t piece = 256 * 1024;
    constexpr std::size_t pieces = 400;  // 100 MiB: flushed three times on the way
    Bytes bytes(piece);
    auto file = PartialFile::create(folder);
    for (std::size_t n = 0; n < pieces; ++n) {
        for (std::size_t i = 0; i < piece; ++i) bytes[i] = static_cast<std::uint8_t>(n + i / 4096);
        file.append(bytes);
    }
    ASSERT_EQ(file.save(DownloadName::from("big.bin")), "big.bin");

    std::ifstream in(folder / "big.bin", std::ios::binary);
    for (std::size_t n = 0; n < pieces; ++n) {
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(bytes.data()), piece)) << n;
        for (std::size_t i = 0; i < piece; i += 4096) ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(n + i / 4096)) << n;
    }
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());

    {
        auto dropped = PartialFile::create(folder);
        for (std::size_t n = 0; n < 160; ++n) dropped.append(bytes);
    }
    EXPECT_EQ(folderListing(folder), std::set<std::string>{"big.bin"});
}
