/*
 * Checks how the default gateway is picked from the text of a Linux route table. Most cases pass
 * the text straight in; the last test goes through a file, so reading and parsing are covered
 * apart. A result of none stands both for a table with no usable route and for a file that is not
 * there.
 */
#include "platform/network/DefaultGateway.hpp"

#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vel {
namespace {

constexpr const char* header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string table(std::initializer_list<const char*> rows) {
    std::string text = header;
    for (const auto* row : rows) text += std::string(row) + "\n";
    return text;
}

TEST(DefaultGatewayTest, RouteTables) {
    // Addresses are hex with the lowest byte first: 0101A8C0 reads backwards as C0.A8.01.01, which
    // is 192.168.1.1. In the flags, 1 is up and 2 is gateway, so 0003 counts and 0002 is down. Of
    // the metrics 600, 100 and 700, the row with 100 wins although it is neither first nor last.
    const struct {
        const char* name;
        std::string table;
        std::optional<std::string> expected;
    } cases[] = {
        {"one default route",
         table({"eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0",
                "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0"}),
         "192.168.1.1"},
        {"the lowest metric wins",
         table({"wlan0\t00000000\tFE01A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0",
                "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0",
                "tun0\t00000000\t0108080A\t0003\t0\t0\t700\t00000000\t0\t0\t0"}),
         "10.0.0.1"},
        {"a device route has no gateway", table({"ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0"}),
         std::nullopt},
        {"a route that is down does not count",
         table({"eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0"}), std::nullopt},
        {"only routes to anywhere count",
         table({"eth0\t0002A8C0\t0101A8C0\t0003\t0\t0\t100\t00FFFFFF\t0\t0\t0"}), std::nullopt},
        {"no routes", table({}), std::nullopt},
        {"garbage rows are skipped",
         table({"eth0\tzz\t0101A8C0\t0003\t0\t0\t100\t00000000", "short row",
                "eth1\t00000000\t0201A8C0\t0003\t0\t0\t5\t00000000\t0\t0\t0"}),
         "192.168.1.2"},
        {"empty text", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(defaultGatewayIn(c.table), c.expected) << c.name;
}

TEST(DefaultGatewayTest, ReadsTheRouteFile) {
    testing::TempFolder folder;
    const auto file = folder.path / "route";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read.
    std::ofstream(file) << table({"eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0"});
    EXPECT_EQ(defaultGateway(file), "192.168.1.1");
    EXPECT_EQ(defaultGateway(folder.path / "missing"), std::nullopt);
}

}  // namespace
}  // namespace vel
