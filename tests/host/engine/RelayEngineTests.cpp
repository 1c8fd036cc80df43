// The engine's relay agent: registering with the relay the settings name,
// its status published and logged, toggling it, and relayed phones handed
// to admission.

#include "tests/host/engine/SessionFixture.hpp"

#include "host/engine/reach/RelayAgent.hpp"
#include "kit/protocol/messages/HostInfo.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

HostConfig ownRelay() {
    HostConfig config;
    config.relayOverride = RelayEndpoint{"relay.example.net", 7800};
    return config;
}

std::string status(SessionFixture& f) { return RelayAgent::logText(f.engine->state.get().relayStatus); }

TEST(EngineRelay, RegistersTheRoomAndPublishesEachStatus) {
    SessionFixture f(ownRelay());
    auto links = f.relays->to("relay.example.net");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->port, 7800);
    EXPECT_EQ(links[0]->sentText(), "HOST " + VelCrypto::roomID(f.engine->identity().hostID) + "\n");
    EXPECT_EQ(status(f), "connecting");
    EXPECT_TRUE(f.log.contains("relay: connecting"));

    links[0]->peer->deliver("OK\n");
    f.settle();
    EXPECT_EQ(status(f), "online");
    EXPECT_TRUE(f.log.contains("relay: online"));

    // A refusal is told in the log's own form and tried again after the back-off.
    links[0]->peer->deliver("ERR full\n");
    f.settle();
    EXPECT_EQ(status(f), "retrying(\"relay refused: full\")");
    EXPECT_TRUE(f.log.contains("relay: retrying(\"relay refused: full\")"));
    f.advance(1);
    EXPECT_EQ(f.relays->to("relay.example.net").size(), 2u);
}

TEST(EngineRelay, TurningRemoteAccessOffAndOnReplacesTheAgent) {
    SessionFixture f(ownRelay());
    auto first = f.relays->to("relay.example.net")[0];
    first->peer->deliver("OK\n");
    f.settle();

    f.engine->set(settings::remoteAccess, false);
    f.settle();
    EXPECT_TRUE(first->peer->isCancelled());
    EXPECT_EQ(status(f), "stopped");
    EXPECT_TRUE(f.log.contains("relay: stopped"));
    // Nothing is dialled while it is off, however long.
    f.advance(120);
    EXPECT_EQ(f.relays->to("relay.example.net").size(), 1u);

    f.engine->set(settings::remoteAccess, true);
    f.settle();
    EXPECT_EQ(f.relays->to("relay.example.net").size(), 2u);
    EXPECT_EQ(status(f), "connecting");

    // An address that cannot be read counts as off.
    f.engine->set(settings::relayAddress, "relay.example.net:notaport");
    f.settle();
    EXPECT_EQ(status(f), "stopped");
    EXPECT_EQ(f.relays->to("relay.example.net").size(), 2u);
}

// The build's placeholder, and any name under ".invalid", is no relay: it is
// never dialled, the host says so once and how to set one, and phones are
// sent nowhere.
TEST(EngineRelay, ARelayThatIsNotSetIsNeverDialledAndSaidOnce) {
    for (const std::string address : {"", "relay.example.invalid:7700"}) {
        SessionFixture f({}, [&](SessionFixture& fixture) {
            if (!address.empty()) fixture.adjustServices = [&](HostEngine::Services& s) {
                s.defaults->set("relayAddress", address);
            };
        });
        f.advance(300);
        EXPECT_TRUE(f.relays->dialled.empty()) << address;
        EXPECT_EQ(status(f), "stopped") << address;
        EXPECT_EQ(f.log.countContaining("No relay is set"), 1u) << address;
        EXPECT_TRUE(f.log.contains(
            "No relay is set: away from home, phones reach this computer only through a port the router forwards "
            "(--map-port). To set one: --relay HOST:PORT, or \"relayAddress\" in defaults.json."));
        for (const auto& line : f.log.lines()) EXPECT_FALSE(line.starts_with("relay: ")) << line;
        auto phone = f.openStream();
        ASSERT_TRUE(phone->lastJSON<HostInfo>(MessageType::hostInfo)) << address;
        EXPECT_FALSE(phone->lastJSON<HostInfo>(MessageType::hostInfo)->relay) << address;
    }
}

TEST(EngineRelay, APhoneTheRelayAnnouncesIsAdmittedOnTheRelayPath) {
    SessionFixture f(ownRelay());
    f.relays->to("relay.example.net")[0]->peer->deliver("OK\nINCOMING phone-1\n");
    f.settle();
    auto links = f.relays->to("relay.example.net");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1]->sentText(), "ACCEPT phone-1\n");
    links[1]->peer->deliver("OK\n");
    f.settle();
    ASSERT_EQ(f.engine->sessions().size(), 1u);
    EXPECT_EQ(f.engine->sessions().begin()->second->path(), PathKind::relay);
}

}  // namespace
