/*
 * Covers how text becomes a host or an endpoint, and how endpoints compare and hash. Text that is
 * no valid address is read as a host name, so a slip in an address does not show up as an error at
 * that stage. Manual entry is stricter and gives no endpoint when the host is missing or the port
 * is unusable.
 */
#include "kit/reach/NetworkEndpoint.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

namespace vel {
namespace {

TEST(NetworkHostTest, ReadsAddressesInTheirStandardFormAndEverythingElseAsNames) {
    struct Case {
        std::string text;
        NetworkHost::Kind kind;
        std::string standard;
    };
    // Addresses are rewritten in one standard spelling, so FE80:0:0:0::1 is stored as fe80::1 and
    // compares equal to it. The short 192.168.1 and the zone left empty after the percent sign are
    // not valid, which makes them names.
    for (const auto& c : std::initializer_list<Case>{
             {"192.168.1.20", NetworkHost::Kind::ipv4, "192.168.1.20"},
             {"::1", NetworkHost::Kind::ipv6, "::1"},
             {"FE80:0:0:0::1", NetworkHost::Kind::ipv6, "fe80::1"},
             {"fe80::1%en0", NetworkHost::Kind::ipv6, "fe80::1%en0"},
             {"::ffff:192.168.1.20", NetworkHost::Kind::ipv6, "::ffff:192.168.1.20"},
             {"studio.local", NetworkHost::Kind::name, "studio.local"},
             {"192.168.1", NetworkHost::Kind::name, "192.168.1"},
             {"fe80::1%", NetworkHost::Kind::name, "fe80::1%"},
         }) {
        const auto host = NetworkHost::parse(c.text);
        EXPECT_EQ(host.kind, c.kind) << c.text;
        EXPECT_EQ(host.text, c.standard) << c.text;
    }
}

TEST(NetworkEndpointTest, ManualAddressesGetTheHostPortUnlessTheyNameOne) {
    struct Case {
        std::string text;
        std::optional<std::string> description;
    };
    // Without brackets the colons of fe80::1 belong to the address, so an IPv6 address needs
    // brackets to name a port. A port that is empty, not a number, 0 or 70000 gives no endpoint;
    // it does not fall back to 7701.
    for (const auto& c : std::initializer_list<Case>{
             {"192.168.1.20", "192.168.1.20:7701"},
             {"192.168.1.20:9000", "192.168.1.20:9000"},
             {"192.168.1.20:7700", "192.168.1.20:7700"},
             {"  studio.local \n", "studio.local:7701"},
             {"[fe80::1]:9000", "[fe80::1]:9000"},
             {"[fe80::1]:7700", "[fe80::1]:7700"},
             // An IPv6 address without a port is a host address like any other.
             {"fe80::1", "[fe80::1]:7701"},
             {"[fd12::1]", "[fd12::1]:7701"},
             {"", std::nullopt},
             {"   ", std::nullopt},
             {":9000", std::nullopt},
             {"studio:", std::nullopt},
             {"studio:70000", std::nullopt},
             {"studio:port", std::nullopt},
             {"studio:0", std::nullopt},
             {"[]:9000", std::nullopt},
         }) {
        const auto endpoint = NetworkEndpoint::manual(c.text);
        // Has to end the test on a mismatch, because the expected description is read below
        // whenever there is an endpoint.
        ASSERT_EQ(endpoint.has_value(), c.description.has_value()) << "\"" << c.text << "\"";
        if (endpoint) {
            EXPECT_EQ(endpoint->description(), *c.description) << c.text;
            EXPECT_FALSE(endpoint->isService());
        }
    }
}

TEST(NetworkEndpointTest, EqualityAndHashCoverTheWholeEndpoint) {
    const NetworkEndpoint a{NetworkEndpoint::Service{"Studio", "_velmora._tcp", "local", NetworkHost::parse("10.0.0.2"), 7701}};
    auto b = a;
    std::get<NetworkEndpoint::Service>(b.value).port = 7702;
    // Has the host and port of a but is the other kind of endpoint, so the two must differ
    // although host() is equal.
    const auto c = NetworkEndpoint::hostPort("10.0.0.2", 7701);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.host(), c.host());
    // Four elements go in and a is there twice, so three remain.
    const std::unordered_set<NetworkEndpoint> set{a, b, c, a};
    EXPECT_EQ(set.size(), 3u);
}

}  // namespace
}  // namespace vel
