/*
 * Runs FileSecretStore against real folders: one file per key, access for the owner alone, and
 * saves that put a value in place whole or not at all. Each test has its own temporary folder and
 * checks the result through the store, on the disk itself, or both. The umask and the environment
 * belong to the whole process, so the tests that change them must restore them.
 */
#include "kit/protocol/pairing/FileSecretStore.hpp"

#include "TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

using namespace vel;
using vel::test::modeOf;
using vel::test::TemporaryFolder;

namespace {

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// list.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Restores the process's umask and environment after a test changes them.
class Environment {
public:
    // An empty entry means the variable did not exist before, so it is removed again, not set to
    // an empty text.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const char* value) {
        // Only the first change to a name records the old value. A second one would otherwise save
        // the test's own value and restore that.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            // Copied into a string at once, because the setenv below may invalidate the pointer
            // from getenv.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // A null value removes the variable, which is not the same as setting it to an empty text.
        if (value) ::setenv(name.c_str(), value, 1);
        else ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

TEST(FileSecretStore, savesLoadsReplacesAndRemovesOneFilePerKey) {
    TemporaryFolder folder;
    FileSecretStore store(folder / "store");
    // A key that was never saved is an outcome to check, not an exception.
    EXPECT_EQ(store.load("paired-devices", 64).outcome, FileRead::Outcome::missing);

    store.save("paired-devices", bytesOf("[1]"));
    store.save("paired-devices", bytesOf("[2]"));
    store.save("host-identity", Bytes{0, 1, 255});
    EXPECT_EQ(store.load("paired-devices", 64).contents(), bytesOf("[2]"));
    EXPECT_EQ(store.load("host-identity", 64).contents(), (Bytes{0, 1, 255}));
    // No temporary files stay behind.
    EXPECT_EQ(namesIn(store.directory()), (std::vector<std::string>{"host-identity.json", "paired-devices.json"}));

    store.remove("paired-devices");
    // Removing a key that has no file must pass quietly.
    store.remove("never-saved");
    EXPECT_EQ(store.load("paired-devices", 64).outcome, FileRead::Outcome::missing);
    EXPECT_EQ(namesIn(store.directory()), (std::vector<std::string>{"host-identity.json"}));
}

TEST(FileSecretStore, foldersAre0700AndFiles0600WhateverTheUmaskOrTheOldFile) {
    TemporaryFolder folder;
    // Mask 0 takes nothing away, so careless creation would leave files too open. Mask 0277 takes
    // away the owner's write bit as well, turning 0700 into 0500 and 0600 into 0400. The expected
    // modes hold under both only if they do not depend on the umask.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        const mode_t old = ::umask(mask);
        // The mask is printed in decimal, so 022 appears as 18 in folder names and messages.
        const auto base = folder / ("umask" + std::to_string(mask));
        // The constructor already creates the folders, and the old file below relies on that.
        FileSecretStore store(base / "a" / "b");
        // A file that existed with wider permissions gets replaced, not reused.
        std::ofstream(store.directory() / "k.json") << "old";
        ::chmod((store.directory() / "k.json").c_str(), 0644);
        store.save("k", bytesOf("new"));
        ::umask(old);

        // Folders made on the way to the store need the narrow mode too, not just the last one.
        EXPECT_EQ(modeOf(base), 0700u) << mask;
        EXPECT_EQ(modeOf(base / "a"), 0700u) << mask;
        EXPECT_EQ(modeOf(store.directory()), 0700u) << mask;
        EXPECT_EQ(modeOf(store.directory() / "k.json"), 0600u) << mask;
        EXPECT_EQ(store.load("k", 64).contents(), bytesOf("new"));
    }
}

TEST(FileSecretStore, aFolderThatCannotBeCreatedStillGivesAStoreThatReportsIt) {
    TemporaryFolder folder;
    std::ofstream(folder / "file") << "not a folder";
    // A regular file stands where a parent folder should be, so creation fails whatever
    // permissions the test runs with. The constructor must not throw; the trouble is reported on
    // use.
    FileSecretStore store(folder / "file" / "store");
    EXPECT_FALSE(store.load("k", 64).found());
    try {
        store.save("k", bytesOf("secret value"));
        FAIL() << "the save should fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code, FileError::Code::createFolder);
        // The message should name the path that failed but never carry the value, which is a
        // secret and could end up in a log.
        EXPECT_NE(error.description().find("file"), std::string::npos) << error.description();
        EXPECT_EQ(error.description().find("secret value"), std::string::npos);
    }
    // If the lock cannot be taken, the callback must not run at all.
    EXPECT_THROW(store.exclusively([] { FAIL() << "ran without the lock"; }), FileError);
    store.remove("k");
}

TEST(FileSecretStore, aRemovedFolderIsMadeAgainOnTheNextSave) {
    TemporaryFolder folder;
    FileSecretStore store(folder / "store");
    // The folder vanishes after the constructor made it, so save has to create it again, with the
    // same narrow mode.
    std::filesystem::remove_all(store.directory());
    store.save("k", bytesOf("v"));
    EXPECT_EQ(store.load("k", 64).contents(), bytesOf("v"));
    EXPECT_EQ(modeOf(store.directory()), 0700u);
}

// A save that fails at any step before its rename leaves the old value and
// no temporary file; one that fails after it has the new value in place.
TEST(FileSecretStore, aSaveFailingAtAnyStepLeavesTheOldOrTheNewValueWhole) {
    for (const auto failAt : {AtomicWriteStep::created, AtomicWriteStep::halfWritten, AtomicWriteStep::written,
                              AtomicWriteStep::synced, AtomicWriteStep::renamed}) {
        TemporaryFolder folder;
        // The store calls this hook at each step of a save; throwing from it stands in for a
        // failure at exactly that point.
        FileSecretStore store(folder / "store", [failAt](AtomicWriteStep step) {
            if (step == failAt) throw FileError(FileError::Code::write, "injected");
        });
        // A second store on the same folder, without the hook, puts the old value in place; the
        // first one could not finish a save.
        FileSecretStore plain(folder / "store");
        plain.save("k", bytesOf("old value"));
        EXPECT_THROW(store.save("k", bytesOf("new value")), FileError);
        // The rename is the turning point. A save that throws after it has still replaced the
        // value, so an exception from save does not prove that the old value is there.
        const auto expected = failAt == AtomicWriteStep::renamed ? "new value" : "old value";
        EXPECT_EQ(store.load("k", 64).contents(), bytesOf(expected)) << static_cast<int>(failAt);
        EXPECT_EQ(namesIn(store.directory()), (std::vector<std::string>{"k.json"})) << static_cast<int>(failAt);
    }
}

TEST(FileSecretStore, applicationSupportUsesTheUsersDataFolder) {
    TemporaryFolder folder;
    // Declared after the folder and so destroyed before it: the variables are back to normal by
    // the time the folder object goes.
    Environment environment;

    environment.set("XDG_DATA_HOME", (folder / "data").c_str());
    EXPECT_EQ(FileSecretStore::applicationSupport("Velmora Host").directory(), folder / "data" / "Velmora Host");
    EXPECT_EQ(modeOf(folder / "data" / "Velmora Host"), 0700u);

    // Unset, empty and relative values all fall back to the home folder.
    environment.set("HOME", (folder / "home").c_str());
    // The cast gives the list a single element type, which nullptr beside string literals would
    // not.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        environment.set("XDG_DATA_HOME", value);
        const auto store = FileSecretStore::applicationSupport("Velmora Host");
        EXPECT_EQ(store.directory(), folder / "home" / ".local" / "share" / "Velmora Host");
    }
}
