// Reaching the host from away, as the engine decides it: the outside probe
// of the router's forward, the away status with its notification and
// remembered flag, and the network path asking the router again.

#include "tests/host/engine/SessionFixture.hpp"

#include "host/engine/reach/AwayNotifications.hpp"
#include "kit/protocol/messages/HostInfo.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// Posts and removals go into one list, so their order can be checked as well as their number.
struct RecordedNotices final : AwayNotifications {
    std::vector<std::string> shown;
    void post(AwayStatus status, const std::string& hostName) override {
        shown.push_back("post " + std::string(rawValue(status)) + " " + hostName);
    }
    void remove() override { shown.push_back("remove"); }
};

// Adds the notification recorder to the session fixture, along with short ways to reach the
// outside probes and the remembered flag.
struct AwayFixture : SessionFixture {
    std::shared_ptr<RecordedNotices> notices;

    explicit AwayFixture(HostConfig config, const std::function<void(SessionFixture&)>& prepare = {},
                         std::shared_ptr<RecordedNotices> recorded = std::make_shared<RecordedNotices>())
        : SessionFixture(std::move(config),
                         [&](SessionFixture& s) {
                             // The recorder is copied into the hook because `recorded` is moved
                             // into `notices` once the base is built. The hook is set before
                             // `prepare` runs, so a test that sets adjustServices itself replaces
                             // it and records no notices.
                             s.adjustServices = [recorded](HostEngine::Services& services) {
                                 services.awayNotifications = recorded;
                             };
                             if (prepare) prepare(s);
                         }),
          notices(std::move(recorded)) {}

    // Probes that are over stay in the list, so the second one is found at index 1 whatever became
    // of the first.
    std::vector<RelayLinks::Dialled*> probes() { return relays->to("probe.example.net"); }
    // Reads the settings file anew at each call; an empty result means the flag was never written,
    // which is not the same as false.
    std::optional<bool> awayWorked() { return UserDefaults(defaultsFile()).boolean("awayWorked"); }
};

HostConfig mapped() {
    HostConfig config;
    config.mapPort = true;
    return config;
}

void routerMaps(SessionFixture& s) { s.router->mapsThroughNatPmp("192.168.1.1", "203.0.113.7", 7702); }

TEST(EngineOutsideProbe, AskTheDefaultRelayThreeSecondsAfterANewAddressThenEveryHalfHour) {
    AwayFixture f(mapped(), routerMaps);
    EXPECT_EQ(f.engine->state.get().away, AwayStatus::ready);
    f.advance(2.9);
    EXPECT_TRUE(f.probes().empty());
    f.advance(0.1);
    ASSERT_EQ(f.probes().size(), 1u);
    EXPECT_EQ(f.probes()[0]->port, 7700);
    // The relay is told the outside port of the mapping, as that is the one it has to try.
    EXPECT_EQ(f.probes()[0]->sentText(), "PROBE 7702\n");

    // No answer within 12 s changes nothing.
    f.advance(12);
    EXPECT_EQ(describe(f.engine->state.get().portStatus), "mapped(203.0.113.7:7702 via NAT-PMP)");
    EXPECT_EQ(f.engine->state.get().away, AwayStatus::ready);

    // A renewal to the same address does not start the probe over.
    f.portMapperQueue->advance(seconds(1800));
    f.advance(10);
    EXPECT_EQ(f.probes().size(), 1u);
    // The second probe is due 1800 s after the first, at 3 + 1800 = 1803 s. Of these 2.9 + 0.1 +
    // 12 + 10 = 25 s are gone; the port mapper's 1800 s ran on a separate queue and don't count.
    // Had the renewal restarted the probe, the count would differ.
    f.advance(1803 - 25);
    ASSERT_EQ(f.probes().size(), 2u);

    f.probes()[1]->peer->deliver("UNREACHABLE\n");
    f.settle();
    EXPECT_EQ(describe(f.engine->state.get().portStatus), "blocked(firewall)");
    EXPECT_EQ(f.engine->state.get().away, AwayStatus::firewall);
    EXPECT_TRUE(f.log.contains("the router forwards Velmora, but it can't be reached from the internet"));

    f.advance(1800);
    ASSERT_EQ(f.probes().size(), 3u);
    auto phone = f.openStream();
    // A phone that connects now learns of the firewall at once; when the next probe succeeds, it
    // is sent the new status without asking.
    EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo)->away, "firewall");
    f.probes()[2]->peer->deliver("REACHABLE\n");
    f.settle();
    EXPECT_TRUE(f.log.contains("reachable from the internet (checked through the relay)"));
    EXPECT_EQ(f.engine->state.get().away, AwayStatus::ready);
    EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo)->away, "ready");
}

// The placeholder relay cannot answer, so it is never asked.
TEST(EngineOutsideProbe, TheDefaultRelayOfThisBuildIsNeverDialledAndChangesNothing) {
    AwayFixture f(mapped(), [](SessionFixture& s) {
        routerMaps(s);
        UserDefaults(s.defaultsFile()).set("remoteAccess", false);
        s.adjustServices = [](HostEngine::Services& services) {
            services.probeRelay = {std::string(VelProtocol::defaultRelay), VelProtocol::defaultRelayPort};
        };
    });
    // An hour spans the times at which a probe would be due, 3 s and 1803 s.
    f.advance(3600);
    EXPECT_TRUE(f.relays->to(std::string(VelProtocol::defaultRelay)).empty());
    EXPECT_EQ(describe(f.engine->state.get().portStatus), "mapped(203.0.113.7:7702 via NAT-PMP)");
    EXPECT_EQ(f.engine->state.get().away, AwayStatus::ready);
    EXPECT_EQ(f.log.countContaining("reached from the internet"), 0u);
}

TEST(EngineOutsideProbe, TheTestPatternNeverAsks) {
    HostConfig config = mapped();
    config.testPattern = true;
    AwayFixture f(config, routerMaps);
    f.advance(3600);
    EXPECT_TRUE(f.probes().empty());
}

TEST(EngineAwayStatus, AStopIsAnnouncedOnceAfterItWorkedAFirewallEveryTime) {
    AwayFixture f(mapped(), routerMaps);
    // Ready: remembered, and any old notification withdrawn.
    EXPECT_EQ(f.awayWorked(), true);
    // The single entry shows that becoming ready withdraws a notice even when this run has posted
    // none.
    EXPECT_EQ(f.notices->shown, std::vector<std::string>{"remove"});

    f.advance(3);
    f.probes()[0]->peer->deliver("UNREACHABLE\n");
    f.settle();
    EXPECT_EQ(f.awayWorked(), false);
    EXPECT_EQ(f.notices->shown.back(), "post firewall Test Mac");
    EXPECT_TRUE(f.log.contains("away from home stopped working (firewall)"));

    f.advance(1800);
    f.probes()[1]->peer->deliver("REACHABLE\n");
    f.settle();
    EXPECT_EQ(f.awayWorked(), true);
    EXPECT_EQ(f.notices->shown.back(), "remove");

    // The router stops mapping at its renewal: one notice, then no more.
    f.router->gateway.reset();
    // Cleared so that what follows counts just the notices of this second stop.
    f.notices->shown.clear();
    f.portMapperQueue->advance(seconds(1800));
    f.settle();
    // The mapper gets time for further attempts. As the flag is false since the first failure,
    // these must not post again.
    f.portMapperQueue->advance(seconds(600));
    f.settle();
    EXPECT_TRUE(isStopped(f.engine->state.get().away)) << rawValue(f.engine->state.get().away);
    EXPECT_EQ(f.awayWorked(), false);
    ASSERT_EQ(f.notices->shown.size(), 1u);
    EXPECT_TRUE(f.notices->shown[0].starts_with("post ")) << f.notices->shown[0];
    // One line is for the firewall earlier and one for the router; the repeated failures added
    // none.
    EXPECT_EQ(f.log.countContaining("away from home stopped working ("), 2u);
}

TEST(EngineAwayStatus, WithoutHavingWorkedARouterThatIsOffPostsNothing) {
    AwayFixture f(mapped());
    f.portMapperQueue->advance(seconds(20));
    f.settle();
    EXPECT_EQ(f.engine->state.get().away, AwayStatus::routerOff);
    // Accepts both false and never written, since the point is that nothing claims it worked.
    EXPECT_NE(f.awayWorked(), true);
    EXPECT_TRUE(f.notices->shown.empty());
}

TEST(EngineAwayStatus, AHeadlessHostMapsAndProbesButNeverNotifiesNorRemembers) {
    HostConfig config = mapped();
    config.headless = true;
    AwayFixture f(config, routerMaps);
    f.advance(3);
    ASSERT_EQ(f.probes().size(), 1u);
    f.probes()[0]->peer->deliver("UNREACHABLE\n");
    f.settle();
    EXPECT_EQ(f.engine->state.get().away, AwayStatus::firewall);
    // Not even false is stored, although the status did change to firewall; the flag stays
    // unwritten.
    EXPECT_EQ(f.awayWorked(), std::nullopt);
    EXPECT_TRUE(f.notices->shown.empty());
}

// Neither config asks for a port mapping, so the relay alone makes the difference between ready
// and off.
TEST(EngineAwayStatus, AUsersOwnRelayIsReadyWithoutTheRouterTheDefaultOneIsNot) {
    HostConfig own;
    own.relayOverride = RelayEndpoint{"relay.example.net", 7800};
    AwayFixture withOwn(own);
    EXPECT_EQ(withOwn.engine->state.get().away, AwayStatus::ready);
    AwayFixture withDefault(HostConfig{});
    EXPECT_EQ(withDefault.engine->state.get().away, AwayStatus::off);
}

TEST(EngineAwayStatus, TheMenuPreviewShowsARouterThatStoppedForwarding) {
    AwayFixture f(HostConfig{});
    // The same plain config gives the status off in the test above, so what is checked next comes
    // from the preview call.
    f.engine->previewAwayStopped();
    EXPECT_TRUE(f.engine->state.get().reachAnywhere);
    EXPECT_TRUE(describe(f.engine->state.get().portStatus).starts_with("failed(Your router isn't forwarding Velmora."));
}

TEST(EnginePathMonitor, AUsablePathAsksTheRouterAgain) {
    AwayFixture f(mapped(), routerMaps);
    // Drops the calls made while starting up, so the checks below see just what the path reports
    // cause.
    f.router->clearCalls();
    f.path->report(false);
    f.settle();
    // Losing the path asks nothing of the router; the request comes when a path is usable again.
    EXPECT_TRUE(f.router->calls().empty());
    f.path->report(true);
    f.settle();
    EXPECT_FALSE(f.router->calls().empty());
}

}  // namespace
