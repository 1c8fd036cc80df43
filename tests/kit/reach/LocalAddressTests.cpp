/*
 * Covers the check for private IPv4 text and the choice of this machine's own address from its
 * network interfaces. The choice passes over interfaces that are down or have no private address,
 * and among the rest hardware goes before list order.
 */
#include "kit/reach/LocalAddress.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(LocalAddressTest, PrivateIPv4Ranges) {
    // The 999 does not spoil the match, so a true answer does not mean that the text is a valid
    // address.
    for (const auto* text : {"10.0.0.5", "172.16.0.1", "172.31.255.255", "192.168.178.2", "10.999.1.1"}) {
        EXPECT_TRUE(isPrivateIPv4(text)) << text;
    }
    // Shared, link-local and loopback addresses are not private here, although
    // NetworkAddress::isLocal accepts them.
    for (const auto* text : {"172.32.0.1", "172.15.0.1", "100.64.0.1", "169.254.1.1", "127.0.0.1", "192.169.0.1",
                             "8.8.8.8", "10.0.0", "10.0.0.1.2", "", "studio.local"}) {
        EXPECT_FALSE(isPrivateIPv4(text)) << text;
    }
}

// The defaults describe an interface that is up and no loopback, so a case spells out only where
// it differs.
InterfaceAddress entry(std::string name, std::string address, bool hardware, bool up = true, bool loopback = false) {
    return {std::move(name), up, loopback, std::move(address), hardware};
}

TEST(LocalAddressTest, HardwareLANBeatsATunnelThatComesFirst) {
    EXPECT_EQ(chooseLocalIPv4({entry("tun0", "10.8.0.2", false), entry("enp3s0", "192.168.1.20", true)}), "192.168.1.20");
    EXPECT_EQ(chooseLocalIPv4({entry("tun0", "10.8.0.2", false)}), "10.8.0.2");
    // Without hardware, the first private address wins.
    EXPECT_EQ(chooseLocalIPv4({entry("docker0", "172.17.0.1", false), entry("tun0", "10.8.0.2", false)}), "172.17.0.1");
    // Hardware LAN after a hardware LAN: the first.
    EXPECT_EQ(chooseLocalIPv4({entry("eth0", "192.168.1.20", true), entry("wlan0", "192.168.1.21", true)}), "192.168.1.20");
}

TEST(LocalAddressTest, SkipsDownLoopbackPublicLinkLocalAndNonIPv4Entries) {
    // Only eth0 has a private address here, and it would be chosen if it were up.
    EXPECT_EQ(chooseLocalIPv4({entry("lo", "127.0.0.1", false, true, true),
                               entry("eth0", "192.168.1.20", true, false),
                               entry("eth1", "203.0.113.7", true),
                               entry("eth2", "169.254.3.3", true),
                               {"eth3", true, false, std::nullopt, true}}),
              std::nullopt);
    EXPECT_EQ(chooseLocalIPv4({}), std::nullopt);
}

}  // namespace
}  // namespace vel
