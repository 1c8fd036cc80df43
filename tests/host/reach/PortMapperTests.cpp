/*
 * Checks when the port mapper tries, retries, renews and removes a mapping, and which statuses it
 * reports, without real time or a real router. The mapper runs on a manual queue that the test
 * moves forward, and the same queue is the clock of the fake network, so logged calls carry the
 * queue's seconds. A test sets the fake's replies, starts the mapper, advances the queue and then
 * compares the call log and the status texts. Replies are closures read at each attempt, so a test
 * can change the router's behaviour between two advances.
 */
#include "host/reach/FakeRouterNetwork.hpp"
#include "host/reach/PortMapper.hpp"

#include "kit/base/ManualQueue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vel {
namespace {

using namespace std::chrono_literals;
using Status = PortMapper::Status;
using PortMapping::Blocker;

// The network stamps its calls from `clock`, so it must be given the queue the mapper runs on: a
// removal after 1800 s of advancing is then logged as "1800 delete ...".
std::shared_ptr<FakeRouterNetwork> makeNetwork(const Queue& clock) {
    auto network = std::make_shared<FakeRouterNetwork>(clock);
    network->gateway = "192.168.1.1";
    return network;
}

struct MapperFixture : ::testing::Test {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.portmapper");
    std::shared_ptr<FakeRouterNetwork> network = makeNetwork(*queue);
    std::vector<std::string> statuses;
    // Declared last because it is built from the queue and the network; the callback appends to
    // `statuses`, which must therefore be declared before it too.
    std::shared_ptr<PortMapper> mapper =
        PortMapper::make(queue, network, [this](const Status& s) { statuses.push_back(describe(s)); });

    // The first attempt runs at second 0, before time moves. Timers due exactly at the end of
    // `span` run as well, so a span of 20 s includes the attempt at 20.
    void startAndRun(Duration span) {
        mapper->start(7701);
        queue->runUntilIdle();
        queue->advance(span);
    }
    void stop() {
        mapper->stop();
        queue->runUntilIdle();
    }
    static NatPmpResult mappedAt(const std::string& address) { return NatPmpResult::mapped(address, 7701); }
};

const std::string longText = PortMapper::notForwardingText;

// Two retries come 10 s apart, then the gap is 120 s: 20 + 120 = 140, 140 + 120 = 260, and the
// next, at 380, lies past the 300 s run. Five failures still give one failed status, since an
// unchanged status is not reported again.
TEST_F(MapperFixture, NoDefaultRouteRetriesQuicklyThenEveryTwoMinutes) {
    network->gateway.reset();
    startAndRun(300s);
    EXPECT_EQ(network->attemptTimes(), (std::vector<long>{0, 10, 20, 140, 260}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"working", "failed(No router found)"}));
}

// Half of the 3600 s lease is 1800 s. Stopping at 1799 shows that no renewal comes early, and one
// more second brings it.
TEST_F(MapperFixture, ANatPmpRouterMapsInOneAttemptAndRenewsAtHalfTheLease) {
    network->natPMPReply = [](std::uint32_t, const Cancellation&) { return mappedAt("203.0.113.7"); };
    startAndRun(1799s);
    EXPECT_EQ(network->calls(), (std::vector<std::string>{"0 gateway", "0 natPMP 192.168.1.1 7701 3600"}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"working", "mapped(203.0.113.7:7701 via NAT-PMP)"}));
    queue->advance(1s);
    EXPECT_EQ(network->attemptTimes(), (std::vector<long>{0, 1800}));
    // The same mapping again reports nothing new.
    EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(MapperFixture, OutcomesWithoutAMapping) {
    const struct {
        const char* name;
        NatPmpResult natPMP;
        std::optional<UPnPResult> upnp;
        std::string status;
    } cases[] = {
        {"neither protocol", NatPmpResult::noAddress(), std::nullopt, "failed(" + longText + ")"},
        {"router without an address of its own", NatPmpResult::networkFailure(), std::nullopt,
         "blocked(secondRouter)"},
        {"a public address but no mapping", NatPmpResult::addressOnly("203.0.113.7"), std::nullopt,
         "failed(" + longText + ")"},
        {"a private address and no mapping", NatPmpResult::addressOnly("10.0.0.2"), std::nullopt,
         "blocked(secondRouter)"},
        {"UPnP reports a shared address", NatPmpResult::noAddress(), UPnPResult::blocked(Blocker::sharedAddress),
         "blocked(sharedAddress)"},
        {"UPnP's blocker wins over NAT-PMP's address", NatPmpResult::addressOnly("203.0.113.7"),
         UPnPResult::blocked(Blocker::secondRouter), "blocked(secondRouter)"},
    };
    // Each case gets a queue, network and mapper of its own, so its clock starts at 0 and no
    // earlier status can hide a change.
    for (const auto& c : cases) {
        auto q = std::make_shared<ManualQueue>();
        auto net = makeNetwork(*q);
        net->natPMPReply = [&](std::uint32_t, const Cancellation&) { return c.natPMP; };
        net->upnpReply = [&](const Cancellation&) { return c.upnp; };
        std::vector<std::string> seen;
        auto m = PortMapper::make(q, net, [&](const Status& s) { seen.push_back(describe(s)); });
        m->start(7701);
        q->runUntilIdle();
        // The attempts at 0 and 10 have already failed here, yet the status is still working; the
        // third one, at 20, settles it.
        q->advance(19s);
        EXPECT_EQ(seen, std::vector<std::string>{"working"}) << c.name;
        q->advance(1s);
        EXPECT_EQ(seen, (std::vector<std::string>{"working", c.status})) << c.name;
        EXPECT_EQ(net->attemptTimes(), (std::vector<long>{0, 10, 20})) << c.name;
    }
}

TEST_F(MapperFixture, ASharedAddressKeepsTheMappingForTheStopToRemove) {
    network->natPMPReply = [](std::uint32_t lease, const Cancellation&) {
        return lease ? mappedAt("100.64.1.2") : NatPmpResult::addressOnly("100.64.1.2");
    };
    startAndRun(20s);
    EXPECT_EQ(statuses, (std::vector<std::string>{"working", "blocked(sharedAddress)"}));
    network->clearCalls();
    stop();
    EXPECT_EQ(network->calls(), (std::vector<std::string>{"20 natPMP 192.168.1.1 7701 0"}));
    EXPECT_EQ(statuses.back(), "off");
    // No retry or renewal timer may outlive the stop.
    EXPECT_EQ(queue->pending(), 0u);
}

TEST_F(MapperFixture, AFailingRenewalKeepsShowingMappedThroughTwoRetries) {
    bool routerUp = true;
    network->natPMPReply = [&](std::uint32_t, const Cancellation&) {
        return routerUp ? mappedAt("203.0.113.7") : NatPmpResult::noAddress();
    };
    startAndRun(1s);
    routerUp = false;
    // The run is already at second 1, so this ends at 1860. The misses at 1800 and 1830 leave the
    // status at mapped, and the third one turns it to failed.
    queue->advance(1859s);  // renewal at 1800, retries at 1830 and 1860
    EXPECT_EQ(network->attemptTimes(), (std::vector<long>{0, 1800, 1830, 1860}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"working", "mapped(203.0.113.7:7701 via NAT-PMP)",
                                                  "failed(" + longText + ")"}));
    routerUp = true;
    queue->advance(120s);
    // After the failure the slow pace applies: 1860 + 120 = 1980.
    EXPECT_EQ(network->attemptTimes().back(), 1980);
    EXPECT_EQ(statuses.back(), "mapped(203.0.113.7:7701 via NAT-PMP)");
}

// The router gave port 7702 although 7701 was wanted. The second round must be handed that
// mapping, so that it renews the same port instead of asking afresh, and the removal must name
// 7702 too.
TEST_F(MapperFixture, UPnPMappingIsRenewedOnItsPortAndRemovedOnce) {
    const UPnPMapping made{"http://192.168.1.1:5000/ctl", "urn:schemas-upnp-org:service:WANIPConnection:1", 7702};
    network->upnpReply = [&](const Cancellation&) { return UPnPResult::mapped(made, "203.0.113.7"); };
    startAndRun(1800s);
    EXPECT_EQ(statuses, (std::vector<std::string>{"working", "mapped(203.0.113.7:7702 via UPnP)"}));
    ASSERT_EQ(network->upnpCurrents().size(), 2u);
    EXPECT_EQ(network->upnpCurrents()[0], std::nullopt);
    EXPECT_EQ(network->upnpCurrents()[1], made);
    network->clearCalls();
    stop();
    EXPECT_EQ(network->calls(), (std::vector<std::string>{"1800 delete http://192.168.1.1:5000/ctl 7702"}));
    EXPECT_EQ(statuses.back(), "off");
    // A second stop has nothing left to remove.
    network->clearCalls();
    stop();
    EXPECT_TRUE(network->calls().empty());
}

TEST_F(MapperFixture, StopWithNothingMappedSendsNothing) {
    stop();
    EXPECT_TRUE(network->calls().empty());
    EXPECT_TRUE(statuses.empty());  // already off
    network->gateway.reset();
    startAndRun(5s);
    network->clearCalls();
    stop();
    EXPECT_TRUE(network->calls().empty());
    EXPECT_EQ(statuses, (std::vector<std::string>{"working", "off"}));
    // Long enough for several retries, had the stop left their timer in place.
    queue->advance(600s);
    EXPECT_TRUE(network->calls().empty());
}

// Before the start a refresh does nothing. At 100 s it attempts at once and moves the renewal to
// 100 + 1800 = 1900; an attempt at 1800 would mean the old timer was still set.
TEST_F(MapperFixture, RefreshAttemptsOnlyWhileRunning) {
    mapper->refresh();
    queue->runUntilIdle();
    EXPECT_TRUE(network->calls().empty());
    network->natPMPReply = [](std::uint32_t, const Cancellation&) { return mappedAt("203.0.113.7"); };
    startAndRun(100s);
    mapper->refresh();
    queue->runUntilIdle();
    EXPECT_EQ(network->attemptTimes(), (std::vector<long>{0, 100}));
    // The refresh's own renewal replaces the first one.
    queue->advance(1800s);
    EXPECT_EQ(network->attemptTimes(), (std::vector<long>{0, 100, 1900}));
}

TEST_F(MapperFixture, AStopDuringAnAttemptCutsItShortAndStillRemoves) {
    const UPnPMapping made{"http://192.168.1.1:5000/ctl", "urn:schemas-upnp-org:service:WANIPConnection:2", 7701};
    bool cutSeen = false;
    network->upnpReply = [&](const Cancellation& cancellation) -> std::optional<UPnPResult> {
        // The user quits while the router is still answering.
        mapper->stop();
        // Read while the queue is still busy with this attempt, so the stop has to raise the
        // cancellation itself and not leave that to a later job.
        cutSeen = cancellation.isCancelled();
        return UPnPResult::stopped(made);
    };
    startAndRun(0s);
    EXPECT_TRUE(cutSeen);
    // The delete comes after the attempt has returned, because the mapping to remove is known only
    // from the stopped result.
    EXPECT_EQ(network->calls(), (std::vector<std::string>{"0 gateway", "0 natPMP 192.168.1.1 7701 3600", "0 upnp 7701",
                                                        "0 delete http://192.168.1.1:5000/ctl 7701"}));
    // The cut attempt reports nothing and schedules nothing.
    EXPECT_EQ(statuses, (std::vector<std::string>{"working", "off"}));
    EXPECT_EQ(queue->pending(), 0u);

    // Cut inside NAT-PMP: no UPnP round follows; a new start works again.
    network->clearCalls();
    network->natPMPReply = [&](std::uint32_t lease, const Cancellation& cancellation) {
        if (lease) {
            mapper->stop();
            EXPECT_TRUE(cancellation.isCancelled());
        }
        return NatPmpResult::noAddress();
    };
    startAndRun(0s);
    EXPECT_EQ(network->calls(), (std::vector<std::string>{"0 gateway", "0 natPMP 192.168.1.1 7701 3600"}));
    // The new start must not inherit the cancellation raised by the last stop, or its first
    // request would be cut at once.
    network->natPMPReply = [](std::uint32_t, const Cancellation& cancellation) {
        EXPECT_FALSE(cancellation.isCancelled());
        return mappedAt("203.0.113.7");
    };
    startAndRun(0s);
    EXPECT_EQ(statuses.back(), "mapped(203.0.113.7:7701 via NAT-PMP)");
}

}  // namespace
}  // namespace vel
