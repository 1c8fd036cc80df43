#include "host/engine/StoreClaim.hpp"

#include "kit/base/AtomicFile.hpp"
#include "tests/support/LogLines.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace vel;
using namespace vel::testing;

namespace {

std::set<std::string> listing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Starts replacing `target` in a child and kills it half way through the
// write, as a host killed while it saves a pairing.
void killHalfWayThroughAReplace(const std::filesystem::path& target) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        try {
            replaceFileAtomically(target, bytesOf("{\"secret\":\"half\"}"), 0600, [&](AtomicWriteStep step) {
                if (step != AtomicWriteStep::halfWritten) return;
                const char byte = 1;
                (void)!::write(ready[1], &byte, 1);
                for (;;) ::pause();
            });
        } catch (...) {
        }
        ::_exit(3);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the writer never got half way";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

}  // namespace

// The temporary file a killed save leaves in the store goes once the next
// host holds the store, and not while another host holds it; files that only
// look like one stay.
TEST(StoreClaim, removesWhatAKilledSaveLeftOnceTheStoreIsClaimed) {
    TempFolder temp;
    const auto store = temp.path / "store";
    createPrivateFolder(store);
    std::ofstream(store / "paired-devices.json") << "[]";
    const std::set<std::string> lookAlikes{
        "paired-devices.json.tmp-abc123",   // no leading dot
        ".tmp-abc123",                      // no name
        ".paired-devices.json.tmp-abc12",   // five
        ".paired-devices.json.tmp-abc1234", // seven
        ".paired-devices.json.tmp-abc12_",  // not a letter or digit
        ".paired-devices.json.tmp_abc123",
        "paired-devices.json.damaged-2024-05-01T10:00:00Z.json",
    };
    for (const auto& name : lookAlikes) std::ofstream(store / name) << "keep";
    const auto before = listing(store);

    killHalfWayThroughAReplace(store / "paired-devices.json");
    const auto left = listing(store);
    ASSERT_EQ(left.size(), before.size() + 1) << "the killed save left no temporary file";

    std::ostringstream err;
    {
        // A running host's save in progress is its own.
        auto running = FileLock::tryExclusive(store / "host.lock");
        ASSERT_TRUE(running);
        EXPECT_FALSE(claimStore(store, err));
        auto untouched = left;
        untouched.insert("host.lock");
        EXPECT_EQ(listing(store), untouched);
    }
    LogLines log;
    const auto claim = claimStore(store, err);
    EXPECT_TRUE(claim);
    auto after = before;
    after.insert("host.lock");
    EXPECT_EQ(listing(store), after);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Temporary files a stopped host left in " + store.string() + ": 1 removed."});
}
