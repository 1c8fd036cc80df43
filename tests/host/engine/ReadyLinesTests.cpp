/*
 * Checks the text a host prints once it is ready and the test of whether its mDNS status is final.
 * Each table row gives the addresses and mDNS status that vary, `facts` adds the fixed identity,
 * and ReadyLines::lines must return exactly three lines: identity, where to connect, mDNS. The
 * same statuses then go through ReadyLines::settled.
 */
#include "host/engine/ReadyLines.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

// The name, tag, room and port given here are repeated literally in the expected texts, so change
// them together.
ReadyLines::Facts facts(std::vector<std::string> addresses, AdvertiserStatus mdns) {
    return {"Desk", "0011223344556677", "00112233445566778899aabbccddeeff", std::move(addresses), 7701, std::move(mdns)};
}

}  // namespace

TEST(ReadyLines, sayReadyWherePhonesConnectAndWhetherMdnsPublishes) {
    using State = AdvertiserStatus::State;
    // The published name differs from the host's 'Desk', which shows that the first line uses the
    // host's own name and the mDNS line the published one.
    const AdvertiserStatus published{State::advertising, "Desk (2)", {}};
    const AdvertiserStatus noDaemon{State::unavailable, {}, "Daemon not running"};
    const AdvertiserStatus registering{State::registering, "Desk", {}};
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
        AdvertiserStatus mdns;
        std::string where;
        std::string mdnsLine;
    };
    // The port follows each address, and "or" stands before the last of several. An IPv6 address
    // gets brackets, as its own colons would run into the port's: fd00::5 becomes [fd00::5]:7701.
    const Case cases[] = {
        {"one address, published", {"192.168.1.20"}, published,
         "Phones on this network connect to 192.168.1.20:7701 (TCP port 7701 must be open to them; a firewall may "
         "block it).",
         "mDNS: published as 'Desk (2)'; phones on this network find this computer by itself."},
        {"several, IPv6 in brackets", {"192.168.1.20", "10.0.0.5", "fd00::5"}, noDaemon,
         "Phones on this network connect to 192.168.1.20:7701, 10.0.0.5:7701 or [fd00::5]:7701 (TCP port 7701 must "
         "be open to them; a firewall may block it).",
         "mDNS: not published (Daemon not running); phones need the address above. Avahi publishes it; start it "
         "with: sudo systemctl enable --now avahi-daemon"},
        {"no network", {}, registering,
         "This computer has no network address besides loopback: phones can't reach it until it joins a network "
         "(TCP port 7701).",
         "mDNS: not published yet (Avahi is still registering 'Desk')."},
    };
    for (const auto& c : cases) {
        const auto lines = ReadyLines::lines(facts(c.addresses, c.mdns));
        // Stops the test here on a wrong count, since the indexing below would read past the end
        // of a shorter vector.
        ASSERT_EQ(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines[0], "Velmora Host 'Desk' ready. LAN tag 0011223344556677, room 00112233445566778899aabbccddeeff")
            << c.name;
        EXPECT_EQ(lines[1], c.where) << c.name;
        EXPECT_EQ(lines[2], c.mdnsLine) << c.name;
    }
    EXPECT_TRUE(ReadyLines::settled(published));
    EXPECT_TRUE(ReadyLines::settled(noDaemon));
    EXPECT_FALSE(ReadyLines::settled(registering));
    // A status with nothing filled in is as unsettled as a registering one, while a definite
    // failure counts as settled.
    EXPECT_FALSE(ReadyLines::settled({}));
}
