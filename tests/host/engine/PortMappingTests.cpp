// The engine's side of the router port mapping: starting and stopping the
// mapper with the setting and the listener, the public address it gives,
// its log lines, the published status and what phones are told.

#include "tests/host/engine/SessionFixture.hpp"

#include "kit/protocol/messages/HostInfo.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// Mapping is on from the start here; other tests switch it on later through the reachAnywhere
// setting.
HostConfig mapPort() {
    HostConfig config;
    config.mapPort = true;
    return config;
}

std::string published(SessionFixture& f) { return describe(f.engine->state.get().portStatus); }

TEST(EnginePortMapping, AMappingGivesThePublicAddressToPhones) {
    // The router gives port 7702 while the host listens on 7701, so the test can tell that phones
    // are given the router's port and not the listener's.
    SessionFixture f(mapPort(), [](SessionFixture& s) { s.router->mapsThroughNatPmp("192.168.1.1", "203.0.113.7", 7702); });
    EXPECT_TRUE(f.log.contains("reachable from the internet via NAT-PMP"));
    EXPECT_EQ(published(f), "mapped(203.0.113.7:7702 via NAT-PMP)");
    auto phone = f.openStream();
    const auto info = phone->lastJSON<HostInfo>(MessageType::hostInfo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->publicAddress, "203.0.113.7:7702");
    EXPECT_EQ(info->away, "ready");
    // The router asked to forward the listener's own port.
    EXPECT_EQ(f.router->calls()[1], "0 natPMP 192.168.1.1 7701 3600");

    // A renewal to the same address neither logs nor tells the phone again.
    const auto infos = phone->count(MessageType::hostInfo);
    // Half of the 3600 s asked for, when the mapping is renewed.
    f.portMapperQueue->advance(seconds(1800));
    f.settle();
    EXPECT_EQ(f.log.countContaining("reachable from the internet"), 1u);
    EXPECT_EQ(phone->count(MessageType::hostInfo), infos);
}

TEST(EnginePortMapping, TurningTheSettingOnAndOffTellsTheStreamingPhone) {
    SessionFixture f({}, [](SessionFixture& s) { s.router->mapsThroughNatPmp("192.168.1.1", "203.0.113.7", 7701); });
    auto phone = f.openStream();
    EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo)->away, "off");
    // With the setting off the router is not even asked.
    EXPECT_TRUE(f.router->calls().empty());

    f.engine->set(settings::reachAnywhere, true);
    f.settle();
    auto info = phone->lastJSON<HostInfo>(MessageType::hostInfo);
    EXPECT_EQ(info->publicAddress, "203.0.113.7:7701");
    EXPECT_EQ(info->away, "ready");

    // Leaves only the calls that switching off makes. The one expected ends in 0 where the request
    // for a mapping had 3600: in NAT-PMP a lifetime of zero deletes the mapping.
    f.router->clearCalls();
    f.engine->set(settings::reachAnywhere, false);
    f.settle();
    EXPECT_EQ(f.router->calls(), std::vector<std::string>{"0 natPMP 192.168.1.1 7701 0"});
    info = phone->lastJSON<HostInfo>(MessageType::hostInfo);
    EXPECT_EQ(info->publicAddress, std::nullopt);
    EXPECT_EQ(info->away, "off");
    EXPECT_EQ(published(f), "off");
}

TEST(EnginePortMapping, WhyThereIsNoMappingIsLoggedPublishedAndTold) {
    const struct {
        const char* name;
        std::function<void(FakeRouterNetwork&)> router;
        std::string line;
        std::string status;
        std::string away;
    } cases[] = {
        {"no router", [](FakeRouterNetwork&) {}, "port mapping: No router found", "failed(No router found)",
         "routerOff"},
        {"shared address",
         [](FakeRouterNetwork& r) { r.mapsThroughNatPmp("192.168.1.1", "100.64.1.2", 7701); },
         "port mapping: the router's address isn't on the internet (sharedAddress)", "blocked(sharedAddress)",
         "sharedAddress"},
        {"router behind a router",
         [](FakeRouterNetwork& r) {
             // A gateway is found, but asking it over NAT-PMP fails.
             r.gateway = "192.168.1.1";
             r.natPMPReply = [](std::uint32_t, const Cancellation&) { return NatPmpResult::networkFailure(); };
         },
         "port mapping: the router's address isn't on the internet (secondRouter)", "blocked(secondRouter)",
         "secondRouter"},
    };
    for (const auto& c : cases) {
        SessionFixture f(mapPort(), [&](SessionFixture& s) { c.router(*s.router); });
        auto phone = f.openStream();
        // No verdict has been reached yet, and the phone is told so instead of being given a
        // failure too early.
        EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo)->away, "checking") << c.name;
        // Gives the mapper time to finish its attempts and settle on a reason.
        f.portMapperQueue->advance(seconds(20));
        f.settle();
        EXPECT_TRUE(f.log.contains(c.line)) << c.name;
        EXPECT_EQ(published(f), c.status) << c.name;
        EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo)->away, c.away) << c.name;
    }
}

TEST(EnginePortMapping, StopRemovesTheMappingAndNothingMapsAfterIt) {
    SessionFixture f(mapPort(), [](SessionFixture& s) { s.router->mapsThroughNatPmp("192.168.1.1", "203.0.113.7", 7701); });
    // The mapping was made during setup; clearing its calls leaves the removal as the only one.
    f.router->clearCalls();
    bool removed = false;
    f.engine->stop([&] { removed = true; });
    f.settle();
    EXPECT_TRUE(removed);
    EXPECT_EQ(f.router->calls(), std::vector<std::string>{"0 natPMP 192.168.1.1 7701 0"});
    EXPECT_EQ(published(f), "off");
    // Turning the setting on after the stop, and letting an hour pass for any renewal, must add no
    // call to the single removal.
    f.engine->set(settings::reachAnywhere, true);
    f.settle();
    f.portMapperQueue->advance(seconds(3600));
    EXPECT_EQ(f.router->calls().size(), 1u);
}

}  // namespace
