// The port mapper's real clients against miniupnpd, a router's own UPnP
// and NAT-PMP daemon, in a router namespace of the test's own.

#include "host/reach/PortMapper.hpp"
#include "host/reach/RouterNetwork.hpp"
#include "kit/base/SerialQueue.hpp"
#include "tests/routerns/RouterNamespace.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/Inbox.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>

namespace vel {
namespace {

using namespace std::chrono_literals;
using testing::inRouter;
using testing::output;

// Each test has its own daemon and folder, but all of them use the one wan0 interface of the
// router namespace, so its addresses are flushed both before a router starts and after a test
// ends.
class MiniupnpdTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body. TearDown still
        // runs, which is why it checks that there is a daemon.
        if (!testing::routerNamespace()) GTEST_FAIL() << "run through tools/router-namespace";
    }
    void TearDown() override {
        if (daemon) {
            // SIGTERM lets the daemon end by itself; if it is still there after 10 seconds, the
            // ChildProcess destructor kills it.
            daemon->signal(SIGTERM);
            daemon->wait(10s);
            if (HasFailure()) {
                for (const auto& line : daemon->linesSeen()) std::cout << "miniupnpd: " << line << std::endl;
            }
        }
        inRouter("ip addr flush dev wan0");
    }

    // Starts the router's daemon with this external address on its WAN side.
    void startRouter(const std::string& external, bool natPMP) {
        ASSERT_EQ(inRouter("ip addr flush dev wan0"), 0);
        ASSERT_EQ(inRouter("ip addr add " + external + "/24 dev wan0"), 0);
        // The unnamed stream is destroyed at the end of this statement, so the file is written out
        // and closed before the daemon reads it.
        std::ofstream(folder.path / "miniupnpd.conf")
            << "ext_ifname=wan0\nlistening_ip=lan0\nhttp_port=5000\n"
            << "enable_natpmp=" << (natPMP ? "yes" : "no") << "\nenable_upnp=yes\nsecure_mode=yes\n"
            << "system_uptime=yes\nuuid=3b9c7e4e-5a0d-4c58-9b8a-0f1e2d3c4b5a\n"
            << "allow 1024-65535 192.168.213.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n";
        // Each exec replaces the process instead of adding one, so the id that TearDown signals is
        // the daemon's own. ChildProcess reads standard output alone, hence 2>&1 to catch what the
        // daemon writes to standard error.
        daemon = std::make_unique<testing::ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", "exec ip netns exec velrouter miniupnpd -f " +
                                                          (folder.path / "miniupnpd.conf").string() + " -d -4 -P " +
                                                          (folder.path / "pid").string() + " 2>&1"});
        ASSERT_TRUE(daemon->waitForLine(natPMP ? "Listening for NAT-PMP" : "HTTP listening on port", 10000ms));
    }

    // The text is empty when the command prints nothing, so a missing port proves a removal only
    // after the same test has seen the port listed.
    static std::string forwards() {
        return output("ip netns exec velrouter nft list chain inet filter prerouting_miniupnpd");
    }

    // Declared before the daemon and so destroyed after it: the configuration and pid file outlast
    // the process.
    testing::TempFolder folder;
    std::unique_ptr<testing::ChildProcess> daemon;
};

// The whole mapper, started and stopped as the engine does.
struct Mapper {
    // The status callback writes here, so this member comes first and is destroyed last.
    testing::Inbox statuses;
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.portmapper");
    std::shared_ptr<PortMapper> mapper = PortMapper::make(queue, std::make_shared<RouterNetwork>(),
                                                          [this](const PortMapper::Status& s) {
                                                              statuses.push(describe(s));
                                                          });
    ~Mapper() {
        // The mapper is let go on its own queue, and sync waits until that is done.
        queue->sync([this] { mapper.reset(); });
    }
    void stop() {
        testing::Inbox removed;
        // Stopping finishes in a callback; waiting for it lets the caller look at the router's
        // forwards straight afterwards.
        mapper->stop([&] { removed.push("removed"); });
        ASSERT_TRUE(removed.waitFor("removed", 10s));
    }
};

TEST_F(MiniupnpdTest, MapsThroughNatPmpAndRemovesTheForwardOnStop) {
    startRouter("20.30.40.2", true);
    Mapper m;
    m.mapper->start(7701);
    ASSERT_TRUE(m.statuses.waitFor("mapped(20.30.40.2:7701 via NAT-PMP)", 15s));
    EXPECT_NE(forwards().find("7701"), std::string::npos) << forwards();
    m.stop();
    EXPECT_EQ(forwards().find("7701"), std::string::npos) << forwards();
    EXPECT_EQ(m.statuses.snapshot().back(), "off");
}

TEST_F(MiniupnpdTest, MapsThroughUPnPWhenNatPmpIsOffAndDeletesOnStop) {
    startRouter("20.30.40.2", false);
    Mapper m;
    m.mapper->start(7701);
    ASSERT_TRUE(m.statuses.waitFor("mapped(20.30.40.2:7701 via UPnP)", 20s));
    EXPECT_NE(forwards().find("7701"), std::string::npos) << forwards();
    m.stop();
    EXPECT_EQ(forwards().find("7701"), std::string::npos) << forwards();
}

TEST_F(MiniupnpdTest, APrivateExternalAddressMeansASecondRouterBothWays) {
    startRouter("10.0.0.2", true);
    RouterNetwork network;
    Cancellation cancellation;
    const auto gateway = network.defaultGateway();
    // This has to be an ASSERT, because the gateway is dereferenced on the next line.
    ASSERT_EQ(gateway, testing::routerAddress);
    // The two protocols report the same situation differently: a network failure from NAT-PMP, a
    // named blocker from UPnP.
    EXPECT_EQ(network.natPMP(*gateway, 7701, 3600, cancellation), NatPmpResult::networkFailure());
    EXPECT_EQ(network.tryUPnP(7701, std::nullopt, cancellation),
              UPnPResult::blocked(PortMapping::Blocker::secondRouter));
    EXPECT_EQ(forwards().find("7701"), std::string::npos) << forwards();
}

}  // namespace
}  // namespace vel
