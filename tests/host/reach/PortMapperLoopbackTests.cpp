// The port mapper on its own thread with the real router clients, against
// a NAT-PMP router on loopback named by a route table of the test's own.

#include "host/reach/PortMapper.hpp"
#include "host/reach/RouterNetwork.hpp"

#include "kit/base/SerialQueue.hpp"
#include "tests/support/FakeRouters.hpp"
#include "tests/support/Inbox.hpp"
#include "tests/support/TempFolder.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace vel {
namespace {

using namespace std::chrono_literals;
using testing::FakeNatPmpRouter;

// A route table whose default route goes through `gateway`, as the kernel
// prints it.
void writeRouteTable(const std::filesystem::path& file, const std::string& gateway) {
    in_addr address{};
    ::inet_pton(AF_INET, gateway.c_str(), &address);
    std::uint32_t value = 0;
    std::memcpy(&value, &address.s_addr, sizeof value);
    // Eight hex digits and the terminating zero.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", value);
    std::ofstream(file) << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                        << "eth0\t00000000\t" << hex << "\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
}

struct LoopbackMapper {
    testing::TempFolder folder;
    testing::Inbox statuses;
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.portmapper");
    std::shared_ptr<PortMapper> mapper;

    LoopbackMapper(const std::string& gateway, std::vector<Duration> waits) {
        writeRouteTable(folder.path / "route", gateway);
        RouterNetwork::Options options;
        options.routeFile = folder.path / "route";
        options.natPmp.waits = std::move(waits);
        // The search goes to a loopback address where nothing answers, never
        // to the network's group.
        options.upnp.discovery.target = "127.0.0.1";
        options.upnp.discovery.port = 9;
        options.upnp.discovery.wait = 100ms;
        mapper = PortMapper::make(queue, std::make_shared<RouterNetwork>(options),
                                  [this](const PortMapper::Status& s) { statuses.push(describe(s)); });
    }
    // Drops the mapper from within a job on its own queue and waits for that job, while the inbox
    // that the status callback reaches through `this` still exists.
    ~LoopbackMapper() {
        queue->sync([this] { mapper.reset(); });
    }
};

TEST(PortMapperLoopbackTest, MapsThroughTheRouterAndRemovesOnStop) {
    FakeNatPmpRouter router(FakeNatPmpRouter::answering({203, 0, 113, 7}));
    LoopbackMapper m(router.address(), {250ms, 500ms, 1s, 2s});
    m.mapper->start(7701);
    ASSERT_TRUE(m.statuses.waitFor("mapped(203.0.113.7:7701 via NAT-PMP)"));
    testing::Inbox removed;
    m.mapper->stop([&] { removed.push("removed"); });
    ASSERT_TRUE(removed.waitFor("removed"));
    EXPECT_EQ(m.statuses.snapshot().back(), "off");
    const auto requests = router.requests();
    // Mapping and removing each send an address request and then a mapping request, so the stop
    // adds the third and fourth. The lifetime of 0 in the last one asks the router to delete the
    // mapping.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].bytes, NatPmpClient::addressRequest());
    EXPECT_EQ(requests[3].bytes, NatPmpClient::mappingRequest(7701, 0));
}

// Each round would last 30 s, so a stop that sat out the wait for a reply would miss the 10 s
// limit. Nothing is mapped yet, so the stop reports off without a failure in between and sends no
// removal: the router still counts one request.
TEST(PortMapperLoopbackTest, AStopEndsTheWaitForASilentRouterAtOnce) {
    FakeNatPmpRouter router(nullptr);
    LoopbackMapper m(router.address(), {30s, 30s, 30s, 30s});
    m.mapper->start(7701);
    // Holds the stop back until a request has reached the router, so that it falls inside the
    // attempt and not before it.
    ASSERT_TRUE(router.waitForRequests(1));
    const auto stopped = SteadyClock::now();
    testing::Inbox removed;
    m.mapper->stop([&] { removed.push("removed"); });
    ASSERT_TRUE(removed.waitFor("removed", 10s));
    EXPECT_LT(SteadyClock::now() - stopped, 10s);
    EXPECT_EQ(m.statuses.snapshot(), (std::vector<std::string>{"working", "off"}));
    EXPECT_EQ(router.requests().size(), 1u);
}

}  // namespace
}  // namespace vel
