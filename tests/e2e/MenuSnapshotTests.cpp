/*
 * Runs the host binary with its snapshot options and judges it by exit status and by the PNG files
 * it leaves. Sizes are read straight from the file headers, so no image library is needed. All
 * runs share one temporary home, which lets the test also check what was not stored there.
 */
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Width and height from a PNG's header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24];
    // A PNG starts with an 8-byte signature, then the header chunk's length and type, 4 bytes
    // each, so width and height end at byte 24. A shorter or missing file gives nullopt.
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
    const auto word = [&](int at) {
        // The numbers are big-endian: bytes 0, 0, 1, 84 make 256 + 84 = 340. The casts keep the
        // shifts unsigned.
        return std::uint32_t(header[at]) << 24 | std::uint32_t(header[at + 1]) << 16 |
               std::uint32_t(header[at + 2]) << 8 | header[at + 3];
    };
    return std::pair{word(16), word(20)};
}

}  // namespace

TEST(MenuSnapshot, DrawsThreePicturesWithoutADisplayAndFailsWhereNoFolderCanBe) {
    TempFolder home;
    const auto out = home.path / "out";
    std::filesystem::create_directories(out);
    {
        ChildProcess host(VELMORA_HOST_BINARY, {"--port", "8000", "--menu-snapshot", out.string()},
                          privateHostEnvironment(home.path));
        ASSERT_EQ(host.wait(60s), 0);
    }
    for (const char* name : {"menu.png", "menu-stopped.png", "menu-stopped-small-screen.png"}) {
        const auto size = pngSize(out / name);
        // Stopping here on a missing picture also protects the height checks below, which use the
        // size unchecked.
        ASSERT_TRUE(size) << name;
        EXPECT_EQ(size->first, 340u) << name;
    }
    EXPECT_LE(pngSize(out / "menu-stopped-small-screen.png")->second, 600u);
    EXPECT_GT(pngSize(out / "menu-stopped.png")->second, 600u) << "the whole column";
    // No engine ran: nothing was stored for it.
    EXPECT_FALSE(std::filesystem::exists(home.path / "data"));

    // A missing folder is made; one below a file cannot be, and a picture
    // that cannot be written is no success.
    {
        ChildProcess made(VELMORA_HOST_BINARY, {"--menu-snapshot", (home.path / "new" / "shots").string()},
                          privateHostEnvironment(home.path));
        EXPECT_EQ(made.wait(60s), 0);
        EXPECT_TRUE(pngSize(home.path / "new" / "shots" / "menu.png"));
    }
    // A plain file stands where a parent folder would be needed, so creating "shots" below it must
    // fail.
    std::ofstream(home.path / "a-file") << "x";
    for (const char* option : {"--menu-snapshot", "--room-snapshot", "--setup-snapshot"}) {
        ChildProcess refused(VELMORA_HOST_BINARY, {option, (home.path / "a-file" / "shots").string()},
                             privateHostEnvironment(home.path));
        EXPECT_EQ(refused.wait(60s), 1) << option;
    }
}
