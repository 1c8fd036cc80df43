/*
 * Pins down which addresses and names count as local, whether they come as text, as an endpoint or
 * as an asio address. Tables hold the edges of each range, and two sweeps compare the answers with
 * the same ranges worked out from prefix masks. An IPv4 address mapped into IPv6 has to get the
 * answer of the plain one in all three forms. A service endpoint is the exception, since its
 * address does not decide.
 */
#include "kit/reach/NetworkAddress.hpp"

#include <gtest/gtest.h>

#include <cstdio>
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
    // Every row runs even after a failure, and the text is printed because all rows share this one
    // source line.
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

// Every first and second number against the ranges written as prefixes,
// plain and mapped into IPv6.
TEST(NetworkAddressTest, IPv4AgreesWithThePrefixesEverywhere) {
    struct Prefix {
        std::uint32_t network;
        int length;
    };
    const Prefix prefixes[] = {{0x0a000000, 8},  {0x7f000000, 8},  {0x64400000, 10},
                               {0xa9fe0000, 16}, {0xac100000, 12}, {0xc0a80000, 16}};
    for (std::uint32_t first = 0; first < 256; ++first) {
        for (std::uint32_t second = 0; second < 256; ++second) {
            // The low half, 0x0203, is the .2.3 of the text below. No prefix is longer than 16
            // bits, so the last two numbers cannot change the answer and the 65536 pairs cover
            // every case.
            const std::uint32_t address = first << 24 | second << 16 | 0x0203;
            bool expected = false;
            for (const auto& p : prefixes) {
                const std::uint32_t mask = ~std::uint32_t{0} << (32 - p.length);
                expected = expected || (address & mask) == p.network;
            }
            const auto text = std::to_string(first) + "." + std::to_string(second) + ".2.3";
            // Ends the test at the first mismatch, where a wrong range could otherwise print
            // thousands of failures.
            ASSERT_EQ(NetworkAddress::isLocal(text), expected) << text;
            ASSERT_EQ(NetworkAddress::isLocal("::ffff:" + text), expected) << text;
        }
    }
}

TEST(NetworkAddressTest, IPv4MappedIntoIPv6IsJudgedAsIPv4) {
    // The embedded address decides alone: the ::ffff: prefix makes nothing local and takes nothing
    // away.
    expectAll({
        {"::ffff:192.168.1.20", true}, {"::ffff:10.1.2.3", true},   {"::ffff:127.0.0.1", true},
        {"::ffff:100.64.0.1", true},   {"::ffff:169.254.0.1", true}, {"::ffff:172.16.5.4", true},
        {"::ffff:203.0.113.7", false}, {"::ffff:172.32.0.1", false}, {"::ffff:8.8.8.8", false},
        // Other IPv6 forms that embed an IPv4 address are not local.
        {"64:ff9b::10.0.0.1", false},  {"::10.0.0.1", false},
    });
}

TEST(NetworkAddressTest, IPv6LinkLocalAndUniqueLocal) {
    // A prefix of ten bits leaves the low six bits of the first group free, so link-local runs
    // from fe80 to febf, with fe7f and fec0 just outside. Unique local runs from fc00 to fdff in
    // the same way. A zone behind the percent sign, name or number, does not change the answer.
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

// Every first group, written as the standard form writes it (no leading
// zeros), against fe80::/10 and fc00::/7.
TEST(NetworkAddressTest, IPv6AgreesWithThePrefixesEverywhere) {
    char text[32];
    for (unsigned group = 1; group < 0x10000; ++group) {
        // Printing without leading zeros is the point here: group 0xfc becomes fc:1::2, which a
        // check of the first letters alone would wrongly take for unique local.
        std::snprintf(text, sizeof text, "%x:1::2", group);
        // The masks keep the top ten and the top seven bits: 0xfebf gives 0xfe80 and 0xfd12 gives
        // 0xfc00, so both are local.
        const bool expected = (group & 0xffc0) == 0xfe80 || (group & 0xfe00) == 0xfc00;
        ASSERT_EQ(NetworkAddress::isLocal(text), expected) << text;
    }
}

TEST(NetworkAddressTest, NamesAreLocalOnlyUnderDotLocal) {
    // The ending needs a label in front of it, so local alone fails. One dot at the very end is
    // allowed and case does not matter. Of the names without a dot only localhost passes, and it
    // does not work as an ending.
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
    // Capitals, written-out zeros and a zone together still leave a link-local address.
    EXPECT_TRUE(NetworkAddress::isLocal(NetworkEndpoint::hostPort("FE80:0:0::1%eth0", 7701)));
    EXPECT_FALSE(NetworkAddress::isLocal(NetworkEndpoint::hostPort("2001:db8::1", 7701)));
    EXPECT_TRUE(NetworkAddress::isLocal(NetworkEndpoint::hostPort("studio.local", 7701)));
    EXPECT_FALSE(NetworkAddress::isLocal(NetworkEndpoint::hostPort("example.com", 7701)));

    // A service found by browsing is on this network whatever its address.
    NetworkEndpoint service{NetworkEndpoint::Service{"Studio", "_velmora._tcp", "local", NetworkHost::parse("203.0.113.7"), 7701}};
    // The same address is not local as a host and port above, so the kind of endpoint alone makes
    // the difference.
    EXPECT_TRUE(NetworkAddress::isLocal(service));
}

TEST(NetworkAddressTest, AcceptedConnectionAddresses) {
    using asio::ip::make_address;
    EXPECT_TRUE(NetworkAddress::isLocal(make_address("192.168.1.20")));
    EXPECT_FALSE(NetworkAddress::isLocal(make_address("203.0.113.7")));
    EXPECT_TRUE(NetworkAddress::isLocal(make_address("127.0.0.1")));
    EXPECT_TRUE(NetworkAddress::isLocal(make_address("::1")));
    // A dual-stack listener sees IPv4 peers as mapped addresses.
    const auto mapped = asio::ip::make_address_v6(asio::ip::v4_mapped, make_address("10.1.2.3").to_v4());
    // This value reports itself as IPv6, so the check has to look inside it before it can apply
    // the IPv4 ranges.
    EXPECT_TRUE(NetworkAddress::isLocal(asio::ip::address(mapped)));
    const auto mappedPublic = asio::ip::make_address_v6(asio::ip::v4_mapped, make_address("8.8.8.8").to_v4());
    EXPECT_FALSE(NetworkAddress::isLocal(asio::ip::address(mappedPublic)));
    auto linkLocal = make_address("fe80::1").to_v6();
    // The scope is held beside the address bytes and appears in the text form behind a percent
    // sign; it must not hide the link-local prefix.
    linkLocal.scope_id(1);
    EXPECT_TRUE(NetworkAddress::isLocal(asio::ip::address(linkLocal)));
    EXPECT_FALSE(NetworkAddress::isLocal(make_address("2001:db8::1")));
}

}  // namespace
}  // namespace vel
