/*
 * Checks the JSON settings store by what it answers, logs and leaves on disk: damaged, unreadable
 * and oversized files, failed saves, several writers at once, and what a killed save leaves. The
 * result of set tells whether the change reached the file; the instance answers with the new value
 * either way, so the tests open a second one on the same file to see what was really saved.
 * Writers in different processes meet at the lock file beside the settings, which the tests also
 * take to play another writer. Many log lines are compared word for word, so a reworded message
 * has to change here too.
 */
#include "platform/system/UserDefaults.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/FileRead.hpp"
#include "tests/support/FileBytes.hpp"
#include "tests/support/FolderListing.hpp"
#include "tests/support/KilledChild.hpp"
#include "tests/support/LogLines.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/StandIns.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

using namespace vel;
using namespace vel::testing;
namespace fs = std::filesystem;

namespace {

// A file that is missing leaves info zeroed and reads as mode 0, which matches none of the
// expected modes.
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
        // Neither the file nor its folder exists yet; the first set makes both, with the private
        // modes checked at the end. The block closes this instance, so the next one can only know
        // the values from the file.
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
    // Saving after the damage must not touch the copy set aside, which still has to hold the
    // damaged bytes, and there must be just one.
    defaults.set("x", true);
    const auto kept = keptAsideCopies(folder.path, "defaults");
    for (const auto& copy : kept) EXPECT_EQ(fileBytes(copy), bytesOf("{not json"));
    EXPECT_EQ(kept.size(), 1u);
}

TEST(UserDefaults, aFailingWriteIsReportedAndTheValueKept) {
    TempFolder folder;
    // Making a folder beneath a plain file fails for root as well, so the result does not depend
    // on who runs the test.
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
    // The instance has not seen cloudFolder, so saving only what it holds in memory would drop the
    // key; set has to read the file again and put its change on top.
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
    // The file now lacks showInMenuBar, whose save failed, so this save has to write that pending
    // change together with its own, while cloudFolder keeps the newer text from the file.
    EXPECT_TRUE(defaults.set("shareClipboard", false));
    UserDefaults after(file);
    EXPECT_EQ(after.boolean("showInMenuBar"), false);
    EXPECT_EQ(after.boolean("shareClipboard"), false);
    EXPECT_EQ(after.text("cloudFolder"), "/home/a/Other");
}

// What cannot be read is neither taken for "no settings yet" nor written
// over: changes hold in memory, and reach the file once it reads again.
TEST(UserDefaults, aFileThatCannotBeReadIsLeftAloneAndChangesLastInMemory) {
    for (const auto what : {StandIn::failingFile, StandIn::folder, StandIn::fifo, StandIn::socket}) {
        TempFolder folder;
        const auto file = folder.path / "defaults.json";
        placeStandIn(file, what);
        // The node is noted before the instance exists, so the later comparison covers both the
        // reading at the start and the failed save.
        const auto before = nodeAt(file);
        LogLines log;
        UserDefaults defaults(file);
        EXPECT_EQ(log.lines(), std::vector<std::string>{problemAt(file, what) +
                                                        ", so the settings file is left as it is; settings changed now "
                                                        "last only until the host stops. Let this user read and write "
                                                        "it, or move it away."});
        EXPECT_FALSE(defaults.set("keepAwakeOn", false)) << describe(what);
        EXPECT_EQ(defaults.boolean("keepAwakeOn"), false);
        EXPECT_EQ(log.countContaining("The setting \"keepAwakeOn\" is not saved and lasts only until the host stops: " +
                                      problemAt(file, what)),
                  1u);
        EXPECT_EQ(nodeAt(file), before) << describe(what);

        std::filesystem::remove(file);
        replaceFileAtomically(file, bytesOf(R"({"cloudFolder":"/home/a/Sync"})"), 0600);
        // The pending keepAwakeOn goes out with this save too, on top of the keys the readable
        // file holds.
        EXPECT_TRUE(defaults.set("shareAudio", true));
        UserDefaults after(file);
        EXPECT_EQ(after.boolean("keepAwakeOn"), false);
        EXPECT_EQ(after.boolean("shareAudio"), true);
        EXPECT_EQ(after.text("cloudFolder"), "/home/a/Sync");
    }
}

TEST(UserDefaults, aFileOverItsLimitIsKeptAsideUnread) {
    TempFolder folder;
    const auto file = folder.path / "defaults.json";
    placeStandIn(file, StandIn::hugeFile);
    LogLines log;
    UserDefaults defaults(file);
    const auto kept = keptAsideCopies(folder.path, "defaults");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(nodeAt(kept[0])->size, static_cast<off_t>(hugeFileSize));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"The settings file could not be read (" + file.string() +
                                                    " is 300 MiB, more than the 1 MiB it may hold) and was kept aside "
                                                    "as " + kept[0].filename().string()});
    // Setting the copy aside leaves the path free, so saving works here, unlike with a file that
    // cannot be read at all.
    EXPECT_TRUE(defaults.set("shareAudio", false));
    EXPECT_EQ(UserDefaults(file).boolean("shareAudio"), false);
}

TEST(UserDefaults, aValueOfAnotherKindIsIgnoredAndSaidOnceWithItsKey) {
    TempFolder folder;
    const auto file = folder.path / "defaults.json";
    replaceFileAtomically(file, bytesOf(R"({"shareAudio":"yes","relayAddress":5,"keepAwakeOn":true})"), 0600);
    LogLines log;
    UserDefaults defaults(file);
    // The second round makes the same reads again and must add no line; the key of the right kind
    // gets none.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(defaults.boolean("shareAudio"), std::nullopt);
        EXPECT_EQ(defaults.text("relayAddress"), std::nullopt);
        EXPECT_EQ(defaults.boolean("keepAwakeOn"), true);
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "The setting \"shareAudio\" in " + file.string() +
                                   " is ignored: it holds text where true or false belongs",
                               "The setting \"relayAddress\" in " + file.string() +
                                   " is ignored: it holds a number where text belongs",
                           }));
}

// Two of the host's processes sharing one settings file, and an editor that
// takes the same lock, each adding keys at once: none is lost.
TEST(UserDefaults, processesSavingAtOnceLoseNoKey) {
    constexpr int perWriter = 40;
    for (int run = 0; run < 3; ++run) {
        TempFolder folder;
        const auto file = folder.path / "velmora-host" / "defaults.json";
        // This makes the folder and the file before the writers start, since the editor loop opens
        // a lock in that folder and reads the file at once.
        UserDefaults(file).set("start", true);
        std::vector<pid_t> children;
        for (const char* writer : {"a", "b"}) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child has to leave through _exit: returning from the test instead would run the
            // parent's destructors and the remaining tests in the child as well.
            if (child == 0) {
                // Each process has its own object, as each host has.
                UserDefaults own(file);
                bool saved = true;
                // set stands first in the condition so that a failed save does not keep the later
                // ones from being tried.
                for (int i = 0; i < perWriter; ++i) saved = own.set(writer + std::to_string(i), true) && saved;
                ::_exit(saved ? 0 : 1);
            }
            children.push_back(child);
        }
        for (int i = 0; i < perWriter; ++i) {
            // The lock covers reading, changing and replacing as one step. Were it taken only for
            // the replacing, a key saved by a child in between would be missing from the copy
            // written back.
            const auto held = FileLock::exclusive(file.parent_path() / ".defaults.json.lock");
            auto json = VelJSON::parse(*fileBytes(file));
            json["editor" + std::to_string(i)] = i;
            replaceFileAtomically(file, bytesOf(VelJSON::dump(json)), 0600);
        }
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const auto json = VelJSON::parse(*fileBytes(file));
        std::vector<std::string> lost;
        for (int i = 0; i < perWriter; ++i)
            for (const std::string key : {"a", "b", "editor"})
                if (!json.contains(key + std::to_string(i))) lost.push_back(key + std::to_string(i));
        // The message is built only when the check fails, so front is called only on a list that
        // holds something.
        EXPECT_TRUE(lost.empty()) << "run " << run << " lost " << lost.size() << ", the first " << lost.front();
    }
}

// A service, or a start under `env -i`, has no HOME, and a relative one
// would follow the working folder: the settings then go where the password
// database puts this user's home, as the pairing store's do.
TEST(UserDefaults, theStandardFileIsInTheHomeThePasswordDatabaseGivesWhenHomeIsNotAbsolute) {
    TempFolder folder;
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_TRUE(user && user->pw_dir && user->pw_dir[0] == '/');
    // getpwuid hands out storage that a later call may overwrite, so the path is copied before any
    // other lookup.
    const fs::path inPasswordDatabase = user->pw_dir;
    // A relative XDG_CONFIG_HOME counts as unset, so HOME or the password database decides; an
    // absolute one wins even without a HOME.
    const struct {
        std::optional<std::string> home, configHome;
        fs::path expected;
    } cases[] = {
        {std::nullopt, std::nullopt, inPasswordDatabase / ".config"},
        {"", std::nullopt, inPasswordDatabase / ".config"},
        {"relative/home", std::nullopt, inPasswordDatabase / ".config"},
        {"relative/home", "relative/config", inPasswordDatabase / ".config"},
        {(folder.path / "home").string(), "relative/config", folder.path / "home" / ".config"},
        {std::nullopt, (folder.path / "config").string(), folder.path / "config"},
    };
    for (const auto& c : cases) {
        // The returned pointers keep both variables as the case wants them until the round ends.
        // An empty text and nullopt are different cases: a variable that is set but blank, and one
        // that is not set.
        const auto set = [](const char* name, const std::optional<std::string>& value) {
            return value ? std::make_unique<ScopedEnvironment>(name, *value)
                         : std::make_unique<ScopedEnvironment>(name, std::nullopt);
        };
        const auto home = set("HOME", c.home);
        const auto configHome = set("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(UserDefaults::standardFile(), c.expected / "velmora-host" / "defaults.json")
            << "HOME " << c.home.value_or("unset") << ", XDG_CONFIG_HOME " << c.configHome.value_or("unset");
    }
}

// The temporary file of a save killed half way goes at the next start, and
// not while another process saves; files that only look like one stay.
TEST(UserDefaults, theStartRemovesWhatAKilledSaveLeftUnlessAnotherProcessSaves) {
    TempFolder folder;
    const auto file = folder.path / "velmora-host" / "defaults.json";
    ASSERT_TRUE(UserDefaults(file).set("shareAudio", false));
    // Each differs from a real leftover in one point: five characters after the dash instead of
    // six, another file's name, no leading dot, or the lock's name in front.
    for (const char* lookAlike : {".defaults.json.tmp-abc12", ".other.json.tmp-abc123", "defaults.json.tmp-abc123",
                                  ".defaults.json.lock.tmp-abc123"})
        replaceFileAtomically(file.parent_path() / lookAlike, bytesOf("keep"), 0600);
    const auto before = folderListing(file.parent_path());

    // A save holds the settings lock from before its temporary file is made.
    const auto lock = file.parent_path() / ".defaults.json.lock";
    // The child stops with the lock held and the new text half written, so the temporary file
    // exists and the real one is still the old.
    KilledChild save([&](const std::function<void()>& stop) {
        const auto held = FileLock::exclusive(lock);
        replaceFileAtomically(file, bytesOf(R"({"shareAudio":true})"), 0600, [&](AtomicWriteStep step) {
            if (step == AtomicWriteStep::halfWritten) stop();
        });
    });
    ASSERT_TRUE(save.reached());
    auto left = folderListing(file.parent_path());
    ASSERT_EQ(left.size(), before.size() + 1) << "the save made no temporary file";
    {
        LogLines log;
        // This start finds the lock taken, so it must neither delete the temporary file nor say
        // anything about it.
        UserDefaults(file).prepareFolder();
        EXPECT_EQ(folderListing(file.parent_path()), left) << "a save under way lost its file";
        EXPECT_EQ(log.lines(), std::vector<std::string>{});
    }
    // The lock goes when the process holding it dies, so the next start can take it and clear up.
    ASSERT_TRUE(save.kill());

    LogLines log;
    UserDefaults started(file);
    started.prepareFolder();
    EXPECT_EQ(folderListing(file.parent_path()), before);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Temporary files a stopped settings save left in " +
                                                    file.parent_path().string() + ": 1 removed."});
    // The killed save meant to write true; the old value shows that its half-written text never
    // took the file's place.
    EXPECT_EQ(started.boolean("shareAudio"), false);
}

namespace {

constexpr uid_t nobody = 65534;

// Runs `check` as a user without root's pass through permissions: nobody in
// a child when this is root, else this user. Its result, or false.
bool unprivileged(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // The order matters: once setuid has given root up, the process may no longer change its
        // groups. An exit of 2 means the user could not be changed, and the parent reads it as
        // false like any other failure.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes `path` the unprivileged user's, as unprivileged() runs.
void giveAway(const fs::path& path) {
    // Without root the files already belong to the user who runs the check, so there is nothing to
    // change.
    if (::geteuid() != 0) return;
    ASSERT_EQ(::lchown(path.c_str(), nobody, nobody), 0) << path;
}

}  // namespace

// A folder or lock that no save could use is said when the host starts, as
// an unreadable settings file is, not first when the user changes something.
TEST(UserDefaults, aFolderOrLockThatCannotBeUsedIsSaidAtTheStart) {
    const auto stays = "; settings changed now last only until the host stops. Let this user read and write it, or "
                       "move it away.";
    // prepare runs in the test's own process, with root's rights if it has them, before the check
    // drops them; said gives the reason that the line logged at the start must name.
    const struct {
        const char* what;
        std::function<void(const fs::path& folder)> prepare;
        std::function<std::string(const fs::path& folder)> said;
    } cases[] = {
        {"a folder that cannot be made",
         [](const fs::path& folder) {
             // The parent folder loses its write bit, so making the settings folder in it is
             // refused.
             fs::permissions(folder.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
         },
         [](const fs::path& folder) {
             return "Couldn't create the folder " + folder.string() + ": Permission denied";
         }},
        {"a read-only folder",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             // The owner bits count only for the owner, so the folder must belong to the user who
             // runs the check.
             giveAway(folder);
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         },
         [](const fs::path& folder) {
             return "Couldn't write in the settings folder " + folder.string() + ": Permission denied";
         }},
        {"a folder where the lock belongs",
         [](const fs::path& folder) {
             // Opening a directory for writing fails whoever asks, so this case does not rest on
             // permissions.
             fs::create_directories(folder / ".defaults.json.lock");
             giveAway(folder);
             giveAway(folder / ".defaults.json.lock");
         },
         [](const fs::path& folder) {
             return "Couldn't open the lock file " + (folder / ".defaults.json.lock").string() + ": Is a directory";
         }},
        {"another user's lock that this one may not open",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             giveAway(folder);
             // Root's where root runs this; this user's, with no permission at all, elsewhere.
             replaceFileAtomically(folder / ".defaults.json.lock", {}, ::geteuid() == 0 ? 0600 : 0);
         },
         [](const fs::path& folder) {
             return "Couldn't open the lock file " + (folder / ".defaults.json.lock").string() + ": Permission denied";
         }},
    };
    for (const auto& c : cases) {
        TempFolder temp;
        // Others need the execute bit to pass through the temporary folder to home; without it the
        // child would be refused too early, for another reason than the one the case sets up.
        ASSERT_EQ(::chmod(temp.path.c_str(), 0711), 0);
        const auto home = temp.path / "home";
        fs::create_directory(home);
        giveAway(home);
        const auto folder = home / "velmora-host";
        c.prepare(folder);
        const auto expected = c.said(folder) + stays;
        EXPECT_TRUE(unprivileged([&] {
            LogLines log;
            UserDefaults defaults(folder / "defaults.json");
            defaults.prepareFolder();
            // The lines are copied before set is called, as the failed save logs a line of its
            // own.
            const auto atStart = log.lines();
            const bool saved = defaults.set("shareAudio", false);
            if (atStart == std::vector<std::string>{expected} && !saved && defaults.boolean("shareAudio") == false)
                return true;
            // A failure that gtest records in the child never reaches the parent, so the check
            // answers with a bool and prints what it saw.
            for (const auto& line : atStart) std::fprintf(stderr, "said at start: %s\n", line.c_str());
            return false;
        })) << c.what << ": not said at start as\n" << expected;
    }

    // No home folder at all, so no file: said at start too.
    LogLines log;
    // An empty path stands for having no settings file; a change still holds in memory.
    UserDefaults nowhere{fs::path()};
    nowhere.prepareFolder();
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "There is no folder for the settings (HOME is not an absolute path and this user has "
                               "no home folder); settings changed now last only until the host stops. Set "
                               "XDG_CONFIG_HOME or HOME."});
    EXPECT_FALSE(nowhere.set("shareAudio", false));
    EXPECT_EQ(nowhere.boolean("shareAudio"), false);
}

TEST(AtomicFile, replacesWholeAndLeavesNoTemporaryFiles) {
    TempFolder folder;
    const auto file = folder.path / "a.json";
    replaceFileAtomically(file, bytesOf("old"), 0644);
    // The mode asked for now has to win over the 0644 of the file being replaced.
    replaceFileAtomically(file, bytesOf("new"), 0600);
    EXPECT_EQ(fileBytes(file), bytesOf("new"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    EXPECT_EQ(fileBytes(folder.path / "missing"), std::nullopt);
}
