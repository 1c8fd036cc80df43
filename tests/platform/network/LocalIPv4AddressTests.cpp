/*
 * Checks which interfaces count as LAN hardware and which local addresses may be offered. The
 * interface test uses a made-up sysfs folder. The address tests ask the real machine, so they
 * check only what holds on any network setup.
 */
#include "kit/reach/LocalAddress.hpp"
#include "platform/network/LinkClassifier.hpp"
#include "platform/network/LocalIPv4Address.hpp"

#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vel {
namespace {

TEST(LocalAddressTest, HardwareMeansEthernetOrWiFiWithADeviceBehindIt) {
    testing::TempFolder sys;
    const auto make = [&](const std::string& name, int type, bool device, const std::string& uevent = "") {
        const auto folder = sys.path / name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "type") << type << "\n";
        std::ofstream(folder / "uevent") << uevent;
        if (device) std::filesystem::create_directories(folder / "device");
    };
    // veth1 has the same type as enp3s0 and differs only in having no device folder. wwan0 is the
    // opposite case: it has a device, but its DEVTYPE rules it out. Both conditions are therefore
    // needed.
    make("enp3s0", 1, true);
    make("wlp2s0", 1, true, "DEVTYPE=wlan\n");
    make("br0", 1, false, "DEVTYPE=bridge\n");
    make("veth1", 1, false);
    make("tun0", 65534, false);
    make("wwan0", 1, true, "DEVTYPE=wwan\n");
    EXPECT_TRUE(isHardwareLANInterface("enp3s0", sys.path));
    EXPECT_TRUE(isHardwareLANInterface("wlp2s0", sys.path));
    EXPECT_FALSE(isHardwareLANInterface("br0", sys.path));
    EXPECT_FALSE(isHardwareLANInterface("veth1", sys.path));
    EXPECT_FALSE(isHardwareLANInterface("tun0", sys.path));
    EXPECT_FALSE(isHardwareLANInterface("wwan0", sys.path));
    EXPECT_FALSE(isHardwareLANInterface("missing", sys.path));
}

TEST(LocalAddressTest, ThisMachineGivesAPrivateAddressOrNone) {
    const auto address = localIPv4Address();
    // A machine without a private address is a valid result, so only an address that was found is
    // checked.
    if (address) {
        EXPECT_TRUE(isPrivateIPv4(*address)) << *address;
    }
}

}  // namespace
TEST(LocalAddressTest, TowardAnAddressOnlyAPrivateRouteSourceCounts) {
    // Loopback's own source is not private; names and IPv6 do not parse.
    for (const auto* toward : {"127.0.0.1", "studio.local", "::1", "", "1.2.3"}) {
        EXPECT_EQ(localAddress(toward), std::nullopt) << toward;
    }
}

}  // namespace vel
