#include "platform/system/MachineName.hpp"
#include "platform/system/UserDefaults.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/Unicode.hpp"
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

TEST(MachineName, givesATrimmedNameWhenTheMachineHasOne) {
    const auto name = machineName();
    if (name) {
        EXPECT_FALSE(name->empty());
        EXPECT_EQ(trimWhitespaceAndNewlines(*name), *name);
    }
}
