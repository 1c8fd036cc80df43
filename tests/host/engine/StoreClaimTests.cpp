#include "host/engine/StoreClaim.hpp"

#include "kit/base/AtomicFile.hpp"
#include "tests/support/FolderListing.hpp"
#include "tests/support/KilledChild.hpp"
#include "tests/support/LogLines.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vel;
using namespace vel::testing;

// The temporary file of a save killed half way goes once the next host holds
// the store, and not while another host holds it; files that only look like
// one stay.
TEST(StoreClaim, removesWhatAKilledSaveLeftOnceTheStoreIsClaimed) {
    TempFolder temp;
    const auto store = temp.path / "store";
    createPrivateFolder(store);
    std::ofstream(store / "paired-devices.json") << "[]";
    for (const char* lookAlike : {
             "paired-devices.json.tmp-abc123",    // no leading dot
             ".tmp-abc123",                       // no name
             ".paired-devices.json.tmp-abc12",    // five
             ".paired-devices.json.tmp-abc1234",  // seven
             ".paired-devices.json.tmp-abc12_",   // not a letter or digit
             ".paired-devices.json.tmp_abc123",
             "paired-devices.json.damaged-2024-05-01T10:00:00Z.json",
         }) {
        std::ofstream(store / lookAlike) << "keep";
    }
    const auto before = folderListing(store);

    KilledChild save([&](const std::function<void()>& stop) {
        replaceFileAtomically(store / "paired-devices.json", bytesOf("{\"secret\":\"half\"}"), 0600,
                              [&](AtomicWriteStep step) {
                                  if (step == AtomicWriteStep::halfWritten) stop();
                              });
    });
    ASSERT_TRUE(save.reached());
    ASSERT_TRUE(save.kill());
    auto left = folderListing(store);
    ASSERT_EQ(left.size(), before.size() + 1) << "the killed save left no temporary file";

    std::ostringstream err;
    {
        // A running host's save in progress is its own.
        const auto running = FileLock::tryExclusive(store / "host.lock");
        ASSERT_TRUE(running);
        EXPECT_FALSE(claimStore(store, err));
        left.insert("host.lock");
        EXPECT_EQ(folderListing(store), left);
    }
    LogLines log;
    const auto claim = claimStore(store, err);
    EXPECT_TRUE(claim);
    auto after = before;
    after.insert("host.lock");
    EXPECT_EQ(folderListing(store), after);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Temporary files a stopped host left in " + store.string() + ": 1 removed."});
}
