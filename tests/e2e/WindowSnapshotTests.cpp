#include "tests/e2e/HostProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

const char* const sections[] = {"overview", "iphones", "away", "privacy", "general"};

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& home, const std::filesystem::path& out) {
    std::filesystem::create_directories(out);
    ChildProcess host(VELMORA_HOST_BINARY, {"--window-snapshot", out.string()},
                      privateHostEnvironment(home, {{"TMPDIR", (home / "tmp").string()},
                                                    {"XDG_RUNTIME_DIR", (home / "run").string()}}));
    EXPECT_EQ(host.wait(60s), 0);
    std::map<std::string, std::string> pictures;
    for (const char* section : sections) pictures[section] = bytesOf(out / ("window-" + std::string(section) + ".png"));
    return pictures;
}

}  // namespace

TEST(WindowSnapshot, FiveDistinctPicturesThatFollowTheSettingsAndWriteNothingElse) {
    TempFolder home;
    std::filesystem::create_directories(home.path / "tmp");
    std::filesystem::create_directories(home.path / "out");
    std::ofstream(home.path / "out" / "window-overview.png") << "older";
    const auto first = snapshot(home.path, home.path / "out");
    for (const char* a : sections) {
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
    EXPECT_EQ(bytesOf(settings), R"({"shareAudio": false})");
}
