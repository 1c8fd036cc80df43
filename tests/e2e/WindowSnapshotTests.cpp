/*
 * Runs the host binary with --window-snapshot in private homes and compares the five pictures it
 * leaves, byte for byte. One helper does a single run and reads back a picture per section;
 * another wraps it in a fresh home that a callback fills with settings first, and checks that the
 * run changed nothing there outside the output folder. The first test holds each prepared home
 * against an untouched one, section by section. The second keeps one home over two runs, to see
 * that the five pictures differ from each other and that one changed setting reaches one picture.
 */
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

const char* const sections[] = {"overview", "iphones", "away", "privacy", "general"};

// A file that cannot be opened reads as empty text with no failure here; a missing picture is
// caught by the PNG check in the second test.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One run that must end by itself within 60 s with code 0. A bad exit is recorded but the pictures
// are still read, so the map holds all five sections and at() on them cannot throw.
std::map<std::string, std::string> snapshot(const std::filesystem::path& home, const std::filesystem::path& out) {
    std::filesystem::create_directories(out);
    // Both folders lie inside the home, so a file left behind in either is in the tree that
    // picturesOf() compares.
    ChildProcess host(VELMORA_HOST_BINARY, {"--window-snapshot", out.string()},
                      privateHostEnvironment(home, {{"TMPDIR", (home / "tmp").string()},
                                                    {"XDG_RUNTIME_DIR", (home / "run").string()}}));
    EXPECT_EQ(host.wait(60s), 0);
    std::map<std::string, std::string> pictures;
    for (const char* section : sections) pictures[section] = bytesOf(out / ("window-" + std::string(section) + ".png"));
    return pictures;
}

// Every file and folder under `home` but `skip`, with the files' bytes.
std::map<std::string, std::string> treeOf(const std::filesystem::path& home, const std::filesystem::path& skip) {
    std::map<std::string, std::string> tree;
    auto walk = std::filesystem::recursive_directory_iterator(home);
    for (auto it = walk; it != std::filesystem::recursive_directory_iterator(); ++it) {
        // Passing over the entry alone would still let the walk go into the folder, so the descent
        // is switched off too.
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const auto name = std::filesystem::relative(it->path(), home).string();
        // The marker puts folders in the map as well, so an empty one that appears or vanishes
        // counts as a change.
        tree[name] = it->is_regular_file() ? bytesOf(it->path()) : std::string("<folder>");
    }
    return tree;
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The pictures of a private home that `prepare` filled in (its argument is
// the home's XDG_CONFIG_HOME); the run must leave that home as it found it.
std::map<std::string, std::string> picturesOf(const std::function<void(const std::filesystem::path&)>& prepare) {
    TempFolder home;
    std::filesystem::create_directories(home.path / "tmp");
    std::filesystem::create_directories(home.path / "out");
    // The session's runtime folder is the session's; Qt makes it when missing.
    std::filesystem::create_directory(home.path / "run");
    // Mode 0700, which the XDG rules ask of a runtime folder.
    std::filesystem::permissions(home.path / "run", std::filesystem::perms::owner_all);
    prepare(home.path / "config");
    // Taken after prepare(), so the settings it wrote must come through the run unchanged as well.
    const auto before = treeOf(home.path, home.path / "out");
    auto pictures = snapshot(home.path, home.path / "out");
    EXPECT_EQ(treeOf(home.path, home.path / "out"), before);
    return pictures;
}

// The closing newline matters: a case below appends Hidden=true, which has to be a line of its
// own.
const char* const enabledEntry =
    "[Desktop Entry]\nType=Application\nName=Velmora Host\nExec=/usr/bin/VelmoraHost --launched-at-login\n";

}  // namespace

// Each setting shows in its own pane's picture and nowhere else; the same
// state draws the same pictures byte for byte.
TEST(WindowSnapshot, PicturesFollowTheLoginEntryAndTheSettingsTheyAreDrawnFrom) {
    const auto plain = picturesOf([](const std::filesystem::path&) {});
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> prepare;
        std::set<std::string> changed;
    } cases[] = {
        {"the same state", [](const std::filesystem::path&) {}, {}},
        {"an open-at-login entry",
         [](const std::filesystem::path& config) { writeFile(config / "autostart" / "velmora-host.desktop", enabledEntry); },
         {"general"}},
        {"an entry switched off in the desktop's settings",
         [](const std::filesystem::path& config) {
             // By the desktop entry standard a hidden entry counts as deleted, so the pictures
             // must equal those of a home without one.
             writeFile(config / "autostart" / "velmora-host.desktop", std::string(enabledEntry) + "Hidden=true\n");
         },
         {}},
        {"no menu-bar icon",
         [](const std::filesystem::path& config) {
             writeFile(config / "velmora-host" / "defaults.json", R"({"showInMenuBar": false})");
         },
         {"general"}},
        {"an own relay server",
         [](const std::filesystem::path& config) {
             writeFile(config / "velmora-host" / "defaults.json", R"({"relayAddress": "relay.example.net:7700"})");
         },
         {"away"}},
        {"files from the phone allowed",
         [](const std::filesystem::path& config) {
             writeFile(config / "velmora-host" / "defaults.json", R"({"downloadsAccess": "allowed"})");
         },
         {"general"}},
    };
    for (const auto& c : cases) {
        const auto pictures = picturesOf(c.prepare);
        for (const char* section : sections) {
            // Checks both directions at once. For the relay case "away" must give true on both
            // sides, and the other four sections false on both.
            EXPECT_EQ(pictures.at(section) != plain.at(section), c.changed.contains(section))
                << section << " with " << c.what;
        }
    }
}

TEST(WindowSnapshot, FiveDistinctPicturesThatFollowTheSettingsAndWriteNothingElse) {
    TempFolder home;
    std::filesystem::create_directories(home.path / "tmp");
    std::filesystem::create_directories(home.path / "out");
    // An older picture must be replaced: left as it is, its characters 1 to 3 would be "lde" and
    // fail the PNG check.
    std::ofstream(home.path / "out" / "window-overview.png") << "older";
    const auto first = snapshot(home.path, home.path / "out");
    for (const char* a : sections) {
        // A PNG begins with the byte 0x89 and then these three letters. On an empty picture
        // substr(1, 3) throws, which fails the test.
        EXPECT_EQ(first.at(a).substr(1, 3), "PNG") << a;
        for (const char* b : sections) {
            if (a != b) {
                EXPECT_TRUE(first.at(a) != first.at(b)) << a << " " << b;
            }
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.path / "tmp"));
    EXPECT_FALSE(std::filesystem::exists(home.path / "data"));
    EXPECT_FALSE(std::filesystem::exists(home.path / "config" / "velmora-host" / "defaults.json"));

    // Sound not shared: only the Screen & Privacy picture changes.
    const auto settings = home.path / "config" / "velmora-host" / "defaults.json";
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings) << R"({"shareAudio": false})";
    const auto second = snapshot(home.path, home.path / "out2");
    for (const char* section : sections) {
        if (std::string(section) == "privacy") {
            EXPECT_TRUE(first.at(section) != second.at(section));
        } else {
            EXPECT_TRUE(first.at(section) == second.at(section)) << section;
        }
    }
    // The exact text is compared, so even the same value written back with other spacing would
    // fail.
    EXPECT_EQ(bytesOf(settings), R"({"shareAudio": false})");
}
