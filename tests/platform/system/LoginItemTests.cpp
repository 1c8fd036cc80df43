#include "platform/apps/DesktopExec.hpp"
#include "platform/system/DesktopEntry.hpp"
#include "platform/system/LoginItem.hpp"

#include "kit/base/AtomicFile.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

using namespace vel;
using vel::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

constexpr const char* entryName = "velmora-host.desktop";

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// XDG_CONFIG_HOME for the life of one test, put back afterwards.
struct ConfigHome {
    std::optional<std::string> old;
    explicit ConfigHome(const fs::path& folder) {
        if (const char* value = std::getenv("XDG_CONFIG_HOME")) old = value;
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigHome() {
        if (old) ::setenv("XDG_CONFIG_HOME", old->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
};

}  // namespace

TEST(XdgLoginItem, StandardEntryLivesInTheConfigHomeAndRunsThisProgram) {
    TempFolder config;
    ConfigHome home(config.path);
    auto item = XdgLoginItem::standard();
    EXPECT_EQ(item.entryFile(), config.path / "autostart" / entryName);
    item.setEnabled(true);
    const auto entry = DesktopEntry::parse(contents(item.entryFile()));
    ASSERT_TRUE(entry);
    const auto arguments = desktopExecArguments(entry->string("Exec").value_or(""), {});
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(fs::path(arguments[0]), fs::read_symlink("/proc/self/exe"));
    EXPECT_EQ(arguments[1], "--launched-at-login");
}

// A program upgraded while it runs is started from its path next time.
TEST(XdgLoginItem, AReplacedProgramIsStartedFromItsPath) {
    TempFolder folder;
    const auto program = folder.path / "VelmoraHost";
    write(program, "new");
    EXPECT_EQ(AutostartEntry::programAtPath(program.string() + " (deleted)"), program);
    EXPECT_EQ(AutostartEntry::programAtPath(program), program);
    // A file really named so is left as it is.
    const auto odd = folder.path / "odd (deleted)";
    write(odd, "");
    EXPECT_EQ(AutostartEntry::programAtPath(odd), odd);
}

// The session reads the entry with the desktop-entry rules, so the written
// Exec must give back exactly the program and the flag, whatever the path.
TEST(XdgLoginItem, ExecRunsExactlyTheProgramWhateverItsPath) {
    const char* programs[] = {
        "/opt/Velmora Host/bin/VelmoraHost",
        "/opt/say \"hi\"/VelmoraHost",
        "/opt/$HOME/`id`/VelmoraHost",
        "/opt/100%/%f %u %%/VelmoraHost",
        "/opt/back\\slash\\/VelmoraHost",
        "/opt/tab\there/new\nline;semi/VelmoraHost",
        "/opt/ends with %",
    };
    for (const char* program : programs) {
        TempFolder config;
        XdgLoginItem item(config.path / "autostart" / entryName, program);
        item.setEnabled(true);
        EXPECT_TRUE(item.enabled()) << program;
        const auto entry = DesktopEntry::parse(contents(item.entryFile()));
        ASSERT_TRUE(entry) << program;
        EXPECT_EQ(entry->raw("Type"), "Application");
        EXPECT_EQ(entry->raw("Name"), "Velmora Host");
        EXPECT_EQ(entry->raw("X-GNOME-Autostart-enabled"), "true");
        const auto exec = entry->string("Exec");
        ASSERT_TRUE(exec) << program;
        EXPECT_EQ(desktopExecArguments(*exec, {.icon = "icon", .name = "name", .entryPath = "/x.desktop"}),
                  (std::vector<std::string>{program, "--launched-at-login"}))
            << *exec;
    }
}

TEST(XdgLoginItem, OffRemovesTheEntryAndIsQuietWhenThereIsNone) {
    TempFolder config;
    XdgLoginItem item(config.path / "autostart" / entryName, "/usr/bin/VelmoraHost");
    item.setEnabled(true);
    item.setEnabled(true);
    EXPECT_EQ(namesIn(config.path / "autostart"), std::vector<std::string>{entryName});
    item.setEnabled(false);
    EXPECT_FALSE(fs::exists(item.entryFile()));
    EXPECT_FALSE(item.enabled());
    EXPECT_NO_THROW(item.setEnabled(false));
}

// An entry switched off in the desktop's own settings reads off, and so
// does anything the session would not start.
TEST(XdgLoginItem, ReadsOnlyAnEntryTheSessionWouldStart) {
    const struct {
        const char* text;
        bool on;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=V\nExec=v\n", true},
        {"[Desktop Entry]\nType=Application\nName=V\nExec=v\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\nType=Application\nName=V\nExec=v\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nName=V\nExec=v\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nType=Link\nName=V\nURL=v\n", false},
        {"Exec=v\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        TempFolder config;
        XdgLoginItem item(config.path / "autostart" / entryName, "/usr/bin/VelmoraHost");
        write(item.entryFile(), c.text);
        EXPECT_EQ(item.enabled(), c.on) << c.text;
    }
    TempFolder config;
    EXPECT_FALSE(XdgLoginItem(config.path / "autostart" / entryName, "/usr/bin/VelmoraHost").enabled());
}

namespace {

// Turns the entry in `entryFolder` on or off in a child process that cannot
// write into `readOnly` (as "nobody" when the tests run as root, who may
// write anywhere), and answers whether it threw a FileError and what the
// item read afterwards.
struct Refused {
    bool threwFileError;
    bool enabledAfter;
};

Refused inReadOnlyFolder(const fs::path& configHome, const fs::path& readOnly, const fs::path& entryFolder,
                         bool turnOn) {
    ::chmod(readOnly.c_str(), 0555);
    if (::geteuid() == 0) {
        for (const auto& item : fs::recursive_directory_iterator(configHome))
            if (::lchown(item.path().c_str(), 65534, 65534) != 0) ADD_FAILURE() << item.path();
        if (::chown(configHome.c_str(), 65534, 65534) != 0) ADD_FAILURE() << configHome;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(9);
        XdgLoginItem item(entryFolder / entryName, "/usr/bin/VelmoraHost");
        int status = 0;
        try {
            item.setEnabled(turnOn);
        } catch (const FileError&) {
            status |= 1;
        } catch (...) {
            ::_exit(8);
        }
        if (item.enabled()) status |= 2;
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(readOnly.c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 4) << "child status " << status;
    return {(WEXITSTATUS(status) & 1) != 0, (WEXITSTATUS(status) & 2) != 0};
}

}  // namespace

// A folder the user cannot write to: the change fails loudly, the old entry
// stays byte for byte and no temporary file is left beside it.
TEST(XdgLoginItem, ReadOnlyFolderRefusesWithoutLeavingHalfAnEntry) {
    const struct {
        const char* old;  // the entry already there, or none
        bool turnOn;
        bool enabledAfter;
    } cases[] = {
        {nullptr, true, false},
        {"[Desktop Entry]\nType=Application\nName=Old\nExec=/old/VelmoraHost\nHidden=true\n", true, false},
        {"[Desktop Entry]\nType=Application\nName=Old\nExec=/old/VelmoraHost\n", false, true},
    };
    for (const auto& c : cases) {
        TempFolder config;
        const auto folder = config.path / "autostart";
        fs::create_directories(folder);
        if (c.old) write(folder / entryName, c.old);
        const auto refused = inReadOnlyFolder(config.path, folder, folder, c.turnOn);
        EXPECT_TRUE(refused.threwFileError);
        EXPECT_EQ(refused.enabledAfter, c.enabledAfter);
        EXPECT_EQ(namesIn(folder), c.old ? std::vector<std::string>{entryName} : std::vector<std::string>{});
        if (c.old) {
            EXPECT_EQ(contents(folder / entryName), c.old);
        }
    }

    // No autostart folder yet, and none can be made.
    TempFolder config;
    const auto refused = inReadOnlyFolder(config.path, config.path, config.path / "autostart", true);
    EXPECT_TRUE(refused.threwFileError);
    EXPECT_FALSE(refused.enabledAfter);
    EXPECT_TRUE(fs::is_empty(config.path));
}
