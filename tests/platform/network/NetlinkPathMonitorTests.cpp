// The network path monitor: reading the routing tables, and a burst of
// changes in a network namespace of the test's own judged once.

#include "kit/base/SerialQueue.hpp"
#include "platform/network/NetlinkPathMonitor.hpp"
#include "platform/network/NetworkPathState.hpp"
#include "tests/support/Inbox.hpp"
#include "tests/support/OwnNetworkNamespace.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

const std::string ipv4Heading =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(NetworkPathState, ADefaultRouteMustBeUpAndLeaveThroughARealInterface) {
    // An IPv6 address is written as 32 hex digits, so all zeros with prefix length 00 is the
    // default destination. The "lo" row has that destination too, but its flags 00200200 have the
    // lowest bit, up, clear.
    const std::string zeros(32, '0');
    const struct {
        const char* name;
        std::string ipv4;
        std::string ipv6;
        bool found;
    } cases[] = {
        {"none", ipv4Heading, "", false},
        {"IPv4 default", ipv4Heading + "v0\t00000000\t0200090A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "", true},
        {"IPv4 subnet only", ipv4Heading + "v0\t0000090A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "", false},
        {"IPv4 default not up", ipv4Heading + "v0\t00000000\t0200090A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", "",
         false},
        {"IPv6 default", ipv4Heading,
         zeros + " 00 " + zeros + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 v0\n",
         true},
        {"IPv6 unreachable on loopback", ipv4Heading,
         zeros + " 00 " + zeros + " 00 " + zeros + " ffffffff 00000001 00000000 00200200 lo\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hasDefaultRoute(c.ipv4, c.ipv6), c.found) << c.name;
}

TEST(NetlinkPathMonitor, AnAddressAndADefaultRouteGiveOneSatisfiedReport) {
    // The test adds and deletes addresses and routes, which must not touch the machine's own
    // network.
    VEL_RUN_IN_OWN_NETWORK_NAMESPACE();
    // Without IPv6 no link-local address arrives late, after its duplicate
    // check, as a burst of its own.
    ASSERT_TRUE(inNamespace("echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6 && "
                            "echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6 && "
                            "ip link set lo up && ip link add path0 type veth peer name path1 && "
                            "ip link set path0 up && ip link set path1 up"));
    // The links are up but no default route exists yet, so the later "satisfied" is a real change.
    EXPECT_FALSE(networkPathSatisfied());

    SerialQueue queue("velmora.host");
    Inbox reports;
    std::unique_ptr<PathMonitor> monitor;
    // The monitor is made, started and later destroyed on its own queue. sync returns only once
    // start has run, so the changes below happen with the monitor already started.
    queue.sync([&] {
        monitor = makeNetlinkPathMonitor(queue);
        monitor->start([&](bool satisfied) { reports.push(satisfied ? "satisfied" : "unsatisfied"); });
    });
    ASSERT_TRUE(inNamespace("ip addr add 10.88.0.1/24 dev path0 && ip route add default via 10.88.0.2"));
    ASSERT_TRUE(reports.waitFor("satisfied", 10s));
    // The burst is over: a second judgement would have come within its quiet second.
    EXPECT_FALSE(reports.waitFor([](const auto& e) { return e.size() > 1; }, 2s));
    // The exact list also shows that starting without a route sent no "unsatisfied" of its own.
    EXPECT_EQ(reports.snapshot(), std::vector<std::string>{"satisfied"});

    ASSERT_TRUE(inNamespace("ip route del default"));
    ASSERT_TRUE(reports.waitFor("unsatisfied", 10s));
    // The callback refers to the local inbox, so the monitor goes while that inbox and the queue
    // still exist.
    queue.sync([&] { monitor.reset(); });
}

}  // namespace
