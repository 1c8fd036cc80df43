// What the phone makes of its host's address book entry.

#include "kit/protocol/VelProtocol.hpp"
#include "kit/reach/PairedHostUpdate.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

// Each row gives an entry and the away status before and after it. An address, or a relay other
// than the default, makes the status ready. The default relay alone leaves it as it was. With
// neither, ready, checking and unknown turn into routerOff, while firewall and secondRouter stay.
TEST(PairedHostUpdate, TheEntryDecidesAddressRelayAndAwayStatus) {
    const RelayEndpoint own{"relay.example.net", 7800};
    const RelayEndpoint defaultRelay{std::string(VelProtocol::defaultRelay), 7700};
    // Must count as the default relay in spite of its capitals; taken for an own relay it would
    // turn firewall into ready.
    const RelayEndpoint defaultShouted{"RELAY.VELMORA.INVALID", 7700};
    const RelayEndpoint stored{"old.example.net", 7700};
    const struct {
        const char* name;
        std::optional<std::string> address;
        std::optional<RelayEndpoint> relay;
        std::optional<std::string> awayBefore;
        std::optional<std::string> awayAfter;
        std::optional<RelayEndpoint> relayAfter;
    } cases[] = {
        {"address only", "203.0.113.7:7701", std::nullopt, "routerOff", "ready", stored},
        {"own relay", std::nullopt, own, "routerOff", "ready", own},
        {"default relay only", std::nullopt, defaultRelay, "checking", "checking", defaultRelay},
        {"default relay in capitals", std::nullopt, defaultShouted, "firewall", "firewall", defaultShouted},
        {"default relay and address", "203.0.113.7:7701", defaultRelay, "firewall", "ready", defaultRelay},
        {"neither, was ready", std::nullopt, std::nullopt, "ready", "routerOff", stored},
        {"neither, was checking", std::nullopt, std::nullopt, "checking", "routerOff", stored},
        {"neither, was unknown", std::nullopt, std::nullopt, std::nullopt, "routerOff", stored},
        {"neither, was firewall", std::nullopt, std::nullopt, "firewall", "firewall", stored},
        {"neither, was secondRouter", std::nullopt, std::nullopt, "secondRouter", "secondRouter", stored},
    };
    for (const auto& c : cases) {
        PairedHost host("host-id", "Desk", Bytes(32, 1), stored, std::nullopt, "198.51.100.1:1", Date{});
        host.away = c.awayBefore;
        update(host, {"ignored", c.address, c.relay, Date{}});
        // The entry's address is taken over even when there is none, which leaves the field empty.
        // A missing relay is treated differently: the stored one stays.
        EXPECT_EQ(host.publicAddress, c.address) << c.name;
        EXPECT_EQ(host.relay, c.relayAfter) << c.name;
        EXPECT_EQ(host.away, c.awayAfter) << c.name;
        // The name in the entry is not taken over.
        EXPECT_EQ(host.hostName, "Desk") << c.name;
    }
}

}  // namespace
