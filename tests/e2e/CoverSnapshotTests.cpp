/*
 * Runs the host with its snapshot option and an empty display, and checks that it exits with 0 and
 * leaves three pictures of more than 1000 bytes.
 */
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vel::testing;

// Needs no display: the snapshots render offscreen.
TEST(CoverSnapshot, writesTheThreeStatesAndExits) {
    TempFolder folder;
    // Not created here, so the host has to make it.
    const auto target = folder.path / "shots";
    ChildProcess host(VELMORA_HOST_BINARY, {"--cover-snapshot", target.string()}, {{"DISPLAY", ""}});
    ASSERT_EQ(host.wait(std::chrono::seconds(30)), 0);
    for (const char* name : {"cover-in-use.png", "cover-phone-left.png", "cover-locking.png"}) {
        EXPECT_GT(std::filesystem::file_size(target / name), 1000u) << name;
    }
}
