/*
 * Checks how DownloadsAccess keeps its state and the stored answer in step, with both of its
 * queues run by hand so that each test decides when work happens. Every fixture has a temporary
 * home whose defaults.json carries the answer; a test writes it before make, or reads it back
 * afterwards. After ask or refresh, settle has to run before the new state can be read.
 */
#include "host/engine/files/DownloadsAccess.hpp"

#include "kit/base/ManualQueue.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace vel;
using namespace vel::testing;

namespace {

struct AccessFixture {
    TempFolder home;
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>("main");
    std::shared_ptr<ManualQueue> work = std::make_shared<ManualQueue>("work");

    // A new object over the same path on each call, so a value read back does not come from the
    // object that wrote it.
    std::shared_ptr<UserDefaults> defaults() { return std::make_shared<UserDefaults>(home.path / "defaults.json"); }
    std::shared_ptr<DownloadsAccess> make(const std::filesystem::path& folder) {
        return DownloadsAccess::make(main, work, defaults(), folder);
    }
    // Either queue may hand work to the other, so both are drained until a full pass runs nothing.
    void settle() {
        while (work->runUntilIdle() + main->runUntilIdle() > 0) {
        }
    }
};

}  // namespace

TEST(DownloadsAccess, remembersTheAnswerAcrossLaunches) {
    AccessFixture f;
    auto access = f.make(f.home.path / "Downloads");
    EXPECT_EQ(access->state.get(), DownloadsAccess::State::notAsked);

    // Never asked: refresh looks at nothing.
    access->refresh();
    EXPECT_EQ(f.work->pending(), 0u);

    access->ask();
    f.settle();
    EXPECT_EQ(access->state.get(), DownloadsAccess::State::allowed);
    EXPECT_TRUE(std::filesystem::is_directory(f.home.path / "Downloads"));
    EXPECT_EQ(f.defaults()->text("downloadsAccess"), "allowed");
    EXPECT_EQ(f.make(f.home.path / "Downloads")->state.get(), DownloadsAccess::State::allowed);
    EXPECT_FALSE(access->openPrivacySettings());
}

TEST(DownloadsAccess, aFolderThatCannotBeUsedIsDeniedOnRefresh) {
    AccessFixture f;
    // Stored before make, which reads it: the state is already allowed below, before either queue
    // has run.
    f.defaults()->set("downloadsAccess", std::string("allowed"));
    // A plain file where the folder should be can be neither listed nor made.
    std::ofstream(f.home.path / "NotAFolder") << "x";
    auto access = f.make(f.home.path / "NotAFolder");
    ASSERT_EQ(access->state.get(), DownloadsAccess::State::allowed);
    access->refresh();
    f.settle();
    EXPECT_EQ(access->state.get(), DownloadsAccess::State::denied);
    EXPECT_EQ(f.defaults()->text("downloadsAccess"), "denied");
}

TEST(DownloadsAccess, readsUnknownStoredValuesAsNotAsked) {
    for (const char* stored : {"maybe", "Allowed", ""}) {
        AccessFixture f;
        f.defaults()->set("downloadsAccess", std::string(stored));
        EXPECT_EQ(f.make(f.home.path)->state.get(), DownloadsAccess::State::notAsked) << stored;
    }
    AccessFixture f;
    // A boolean under the key is no answer either, even though it is true.
    f.defaults()->set("downloadsAccess", true);
    EXPECT_EQ(f.make(f.home.path)->state.get(), DownloadsAccess::State::notAsked);
}
