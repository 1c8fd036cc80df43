#include "kit/reach/NetworkAddress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vel {
namespace {

struct Case {
    std::string text;
    bool local;
};

void expectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(NetworkAddress::isLocal(c.text), c.local) << c.text;
}

TEST(NetworkAddressTest, IPv4RangesAndTheirEdges) {
    expectAll({
        {"10.0.0.1", true},        {"10.255.255.255", true},  {"9.255.255.255", false},  {"11.0.0.0", false},
        {"127.0.0.1", true},       {"127.200.1.1", true},     {"128.0.0.1", false},
        {"100.64.0.0", true},      {"100.100.100.100", true}, {"100.127.255.255", true}, {"100.63.255.255", false},
        {"100.128.0.1", false},    {"169.254.9.9", true},     {"169.253.0.1", false},    {"169.255.0.1", false},
        {"172.16.0.0", true},      {"172.20.0.1", true},      {"172.31.255.255", true},  {"172.15.0.1", false},
        {"172.32.0.1", false},     {"192.168.1.20", true},    {"192.167.1.1", false},    {"192.169.1.1", false},
        {"203.0.113.7", false},    {"8.8.8.8", false},        {"0.0.0.0", false},        {"255.255.255.255", false},
    });
}

TEST(NetworkAddressTest, IPv4MappedIntoIPv6IsJudgedAsIPv4) {
    expectAll({
        {"::ffff:192.168.1.20", true}, {"::ffff:10.1.2.3", true},   {"::ffff:127.0.0.1", true},
        {"::ffff:100.64.0.1", true},   {"::ffff:169.254.0.1", true}, {"::ffff:172.16.5.4", true},
        {"::ffff:203.0.113.7", false}, {"::ffff:172.32.0.1", false}, {"::ffff:8.8.8.8", false},
        // Other IPv6 forms that embed an IPv4 address are not local.
        {"64:ff9b::10.0.0.1", false},  {"::10.0.0.1", false},
    });
}

TEST(NetworkAddressTest, IPv6LinkLocalAndUniqueLocal) {
    expectAll({
        {"::1", true},           {"fe80::1", true},        {"fe80::1%en0", true},        {"fe80::1%2", true},
        {"fe9f::1", true},       {"fea0::1", true},        {"febf:ffff::1", true},       {"FE80::AB", true},
        {"fec0::1", false},      {"fe7f::1", false},       {"fc00::1", true},            {"fd12::1", true},
        {"fdff:1:2::3", true},   {"fe00::1", false},       {"fb00::1", false},           {"2001:db8::1", false},
        {"::", false},           {"::2", false},           {"ff02::fb", false},
        // Leading zeros are left out in text: these are 00fc::, 00fd::,
        // 0fe8:: and 0feb::, nowhere near the local ranges.
        {"fc::1", false},        {"fd::1", false},         {"fe8::1", false},            {"feb:1::2", false},
        // A text with colons that is no address is not local.
        {"fe80:zz::1", false},   {"fd12::1::2", false},
    });
}

TEST(NetworkAddressTest, NamesAreLocalOnlyUnderDotLocal) {
    expectAll({
        {"localhost", true},     {"LocalHost", true},          {"studio.local", true},    {"studio.local.", true},
        {"Studio.LOCAL", true},  {"studio", false},            {"studio.lan", false},     {"studio.localhost", false},
        {"local", false},        {"studio.local.example", false}, {"", false},
    });
}

TEST(NetworkAddressTest, EndpointsFollowTheTextRuleExceptServices) {
    EXPECT_TRUE(NetworkAddress::isLocal(NetworkEndpoint::hostPort("192.168.1.20", 7701)));
    EXPECT_FALSE(NetworkAddress::isLocal(NetworkEndpoint::hostPort("203.0.113.7", 7701)));
    EXPECT_TRUE(NetworkAddress::isLocal(NetworkEndpoint::hostPort("::ffff:10.0.0.1", 7701)));
    EXPECT_TRUE(NetworkAddress::isLocal(NetworkEndpoint::hostPort("FE80:0:0::1%eth0", 7701)));
    EXPECT_FALSE(NetworkAddress::isLocal(NetworkEndpoint::hostPort("2001:db8::1", 7701)));
    EXPECT_TRUE(NetworkAddress::isLocal(NetworkEndpoint::hostPort("studio.local", 7701)));
    EXPECT_FALSE(NetworkAddress::isLocal(NetworkEndpoint::hostPort("example.com", 7701)));

    // A service found by browsing is on this network whatever its address.
    NetworkEndpoint service{NetworkEndpoint::Service{"Studio", "_velmora._tcp", "local", NetworkHost::parse("203.0.113.7"), 7701}};
    EXPECT_TRUE(NetworkAddress::isLocal(service));
}

}  // namespace
}  // namespace vel
