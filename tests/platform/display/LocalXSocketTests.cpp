/*
 * Checks, as a table, which Unix socket path a display name leads to, and that names of remote or
 * malformed displays give none.
 */
#include "platform/display/LocalXSocket.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(LocalXSocket, NamesTheSocketOfALocalServerAndNoneForOneOverTheNetwork) {
    // The display number is parsed, not copied: ":007" gives X7, and ":99999999999" gives nothing.
    // A screen suffix is dropped, so ":12.1" gives X12, but it has to be a number, which rules out
    // ":0." and ":0.x". With "unix" in front, a host name is ignored. The dot in
    // "/tmp/v1.5/socket" belongs to a folder and is left alone.
    const struct {
        const char* display;
        std::optional<std::string> socket;
    } cases[] = {
        {":0", "/tmp/.X11-unix/X0"},
        {":12.1", "/tmp/.X11-unix/X12"},
        {":007", "/tmp/.X11-unix/X7"},
        {"unix:3", "/tmp/.X11-unix/X3"},
        {"unix/:3", "/tmp/.X11-unix/X3"},
        {"unix/somehost:3.0", "/tmp/.X11-unix/X3"},
        {"/run/user/1000/xsocket", "/run/user/1000/xsocket"},
        {"/tmp/launch-x/org.xquartz:0", "/tmp/launch-x/org.xquartz:0"},
        {"/tmp/launch-x/org.xquartz:0.2", "/tmp/launch-x/org.xquartz:0"},
        {"/tmp/launch-x/org.xquartz:0.0", "/tmp/launch-x/org.xquartz:0.0"},
        {"/tmp/v1.5/socket", "/tmp/v1.5/socket"},
        // Over TCP, even to this machine, or DECnet: only the pauses.
        {"localhost:0", std::nullopt},
        {"127.0.0.1:0", std::nullopt},
        {"[::1]:0", std::nullopt},
        {"tcp/localhost:0", std::nullopt},
        {"inet6/:0", std::nullopt},
        {"somehost:10.0", std::nullopt},
        {"somehost::0", std::nullopt},
        // Not display names at all.
        {"", std::nullopt},
        {"0", std::nullopt},
        {":", std::nullopt},
        {":x", std::nullopt},
        {":0.", std::nullopt},
        {":0.x", std::nullopt},
        {":-1", std::nullopt},
        {":99999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localXSocket(c.display), c.socket) << c.display;
    }
}

}  // namespace
}  // namespace vel
