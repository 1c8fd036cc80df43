#include "platform/system/UserDefaults.hpp"

#include "kit/base/AtomicFile.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vel;
using vel::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    return info.st_mode & 0777;
}

}  // namespace

TEST(UserDefaults, keepsValuesOfTheirKindAcrossInstances) {
    TempFolder folder;
    const auto file = folder.path / "velmora-host" / "defaults.json";
    {
        UserDefaults defaults(file);
        EXPECT_EQ(defaults.boolean("shareAudio"), std::nullopt);
        EXPECT_TRUE(defaults.set("shareAudio", false));
        EXPECT_TRUE(defaults.set("relayAddress", std::string("r.example:7700")));
    }
    UserDefaults again(file);
    EXPECT_EQ(again.boolean("shareAudio"), false);
    EXPECT_EQ(again.text("relayAddress"), "r.example:7700");
    // A value of another kind reads as absent.
    EXPECT_EQ(again.text("shareAudio"), std::nullopt);
    EXPECT_EQ(again.boolean("relayAddress"), std::nullopt);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
}

TEST(UserDefaults, aDamagedFileIsKeptAsideAndNotOverwritten) {
    TempFolder folder;
    const auto file = folder.path / "defaults.json";
    replaceFileAtomically(file, bytesOf("{not json"), 0600);
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.boolean("x"), std::nullopt);
    defaults.set("x", true);
    int damaged = 0;
    for (const auto& entry : fs::directory_iterator(folder.path))
        if (entry.path().filename().string().starts_with("defaults.damaged-")) {
            ++damaged;
            EXPECT_EQ(readWholeFile(entry.path()), bytesOf("{not json"));
        }
    EXPECT_EQ(damaged, 1);
}

TEST(UserDefaults, aFailingWriteIsReportedAndTheValueKept) {
    TempFolder folder;
    const auto blocker = folder.path / "file";
    replaceFileAtomically(blocker, bytesOf("x"), 0600);
    UserDefaults defaults(blocker / "defaults.json");  // its folder cannot exist
    EXPECT_FALSE(defaults.set("k", true));
    EXPECT_EQ(defaults.boolean("k"), true);
}

// The settings file is the user's too: a key written by hand while the host
// runs stays through the host's next change, and a change whose write failed
// is not lost by a later one.
TEST(UserDefaults, aChangeKeepsWhatTheFileGainedMeanwhileAndWhatFailedToSave) {
    TempFolder folder;
    const auto file = folder.path / "defaults.json";
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.set("shareAudio", false));
    replaceFileAtomically(file, bytesOf(R"({"shareAudio":false,"cloudFolder":"/home/a/Sync"})"), 0600);
    EXPECT_TRUE(defaults.set("keepAwakeOn", false));
    UserDefaults reread(file);
    EXPECT_EQ(reread.text("cloudFolder"), "/home/a/Sync");
    EXPECT_EQ(reread.boolean("shareAudio"), false);
    EXPECT_EQ(reread.boolean("keepAwakeOn"), false);

    // A directory in the file's place makes one write fail (for root too);
    // by the next write the file is back, with a hand-made change.
    fs::remove(file);
    fs::create_directories(file / "in-the-way");
    EXPECT_FALSE(defaults.set("showInMenuBar", false));
    fs::remove_all(file);
    replaceFileAtomically(file, bytesOf(R"({"cloudFolder":"/home/a/Other"})"), 0600);
    EXPECT_TRUE(defaults.set("shareClipboard", false));
    UserDefaults after(file);
    EXPECT_EQ(after.boolean("showInMenuBar"), false);
    EXPECT_EQ(after.boolean("shareClipboard"), false);
    EXPECT_EQ(after.text("cloudFolder"), "/home/a/Other");
}

TEST(AtomicFile, replacesWholeAndLeavesNoTemporaryFiles) {
    TempFolder folder;
    const auto file = folder.path / "a.json";
    replaceFileAtomically(file, bytesOf("old"), 0644);
    replaceFileAtomically(file, bytesOf("new"), 0600);
    EXPECT_EQ(readWholeFile(file), bytesOf("new"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    EXPECT_EQ(readWholeFile(folder.path / "missing"), std::nullopt);
}
