#include "host/reach/NatPmpClient.hpp"

#include "tests/support/FakeRouters.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vel {
namespace {

using namespace std::chrono_literals;
using testing::FakeNatPmpRouter;
using Reply = FakeNatPmpRouter::Reply;

NatPmpClient::Options withWaits(std::vector<Duration> waits) {
    NatPmpClient::Options options;
    options.waits = std::move(waits);
    return options;
}

// `client` waits long enough that a router answering at once is heard in the
// first round however busy the machine is, so a request sent again means the
// client ignored an answer; `quick` keeps a silent router's four rounds
// short, yet long beside what a busy machine adds to a datagram's stamp.
struct NatPmpFixture : ::testing::Test {
    Cancellation cancellation;
    NatPmpClient client{withWaits({5s, 5s, 5s, 5s}), cancellation};
    NatPmpClient quick{withWaits({100ms, 200ms, 400ms, 800ms}), cancellation};
};

TEST_F(NatPmpFixture, RequestsAreByteExact) {
    EXPECT_EQ(NatPmpClient::addressRequest(), (Bytes{0x00, 0x00}));
    EXPECT_EQ(NatPmpClient::mappingRequest(7701, 3600),
              (Bytes{0x00, 0x02, 0x00, 0x00, 0x1E, 0x15, 0x1E, 0x15, 0x00, 0x00, 0x0E, 0x10}));
    EXPECT_EQ(NatPmpClient::mappingRequest(7701, 0),
              (Bytes{0x00, 0x02, 0x00, 0x00, 0x1E, 0x15, 0x1E, 0x15, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(NatPmpFixture, AnsweringRouterMapsThePort) {
    FakeNatPmpRouter router([](const Bytes& request, std::size_t) -> std::vector<Reply> {
        if (request.size() == 2) return {{FakeNatPmpRouter::addressReply(0, {203, 0, 113, 7})}};
        return {{FakeNatPmpRouter::mappingReply(0, 7701, 0x1E15, 3600)}};
    });
    EXPECT_EQ(client.natPMP(router.address(), 7701, 3600), NatPmpResult::mapped("203.0.113.7", 7701));
    const auto requests = router.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].bytes, NatPmpClient::addressRequest());
    EXPECT_EQ(requests[1].bytes, NatPmpClient::mappingRequest(7701, 3600));
}

TEST_F(NatPmpFixture, SilentRouterGetsFourAddressRequestsAtGrowingWaitsAndNoMappingRequest) {
    FakeNatPmpRouter router(nullptr);
    EXPECT_EQ(quick.natPMP(router.address(), 7701, 3600), NatPmpResult::noAddress());
    const auto requests = router.requests();
    ASSERT_EQ(requests.size(), 4u);
    // The router notes when the kernel took each request in. On a busy
    // machine the kernel may stamp a datagram many milliseconds after its
    // send (loopback delivery can wait for a softirq thread), which shortens
    // the spacing after it: half of each wait still tells a client that
    // waits as it should from one that resends at once or never lengthens
    // its wait.
    const Duration waits[] = {100ms, 200ms, 400ms};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].bytes, NatPmpClient::addressRequest());
        EXPECT_GE(requests[i + 1].at - requests[i].at, waits[i] / 2) << i;
    }
}

TEST_F(NatPmpFixture, AddressRepliesDecideTheOutcome) {
    const struct {
        const char* name;
        Bytes reply;
        NatPmpResult expected;
    } cases[] = {
        {"result 3", FakeNatPmpRouter::addressReply(3, {0, 0, 0, 0}), NatPmpResult::networkFailure()},
        {"result 1", FakeNatPmpRouter::addressReply(1, {203, 0, 113, 7}), NatPmpResult::noAddress()},
        {"result 2", FakeNatPmpRouter::addressReply(2, {203, 0, 113, 7}), NatPmpResult::noAddress()},
        {"result 256", FakeNatPmpRouter::addressReply(256, {203, 0, 113, 7}), NatPmpResult::noAddress()},
        {"wrong opcode", FakeNatPmpRouter::addressReply(0, {203, 0, 113, 7}, 129), NatPmpResult::noAddress()},
    };
    for (const auto& c : cases) {
        FakeNatPmpRouter router([&](const Bytes&, std::size_t) -> std::vector<Reply> { return {{c.reply}}; });
        EXPECT_EQ(client.natPMP(router.address(), 7701, 3600), c.expected) << c.name;
        EXPECT_EQ(router.requests().size(), 1u) << c.name;
    }
}

TEST_F(NatPmpFixture, MappingRepliesOtherThanSuccessGiveTheAddressOnly) {
    const struct {
        const char* name;
        std::vector<Reply> replies;
    } cases[] = {
        {"refused", {{FakeNatPmpRouter::mappingReply(2, 7701, 7701, 3600)}}},
        {"wrong opcode", {{FakeNatPmpRouter::mappingReply(0, 7701, 7701, 3600, 129)}}},
        {"silent", {}},
    };
    // One round: the address is heard in it, a silent mapping costs it once.
    const NatPmpClient once(withWaits({3s}), cancellation);
    for (const auto& c : cases) {
        FakeNatPmpRouter router([&](const Bytes& request, std::size_t) -> std::vector<Reply> {
            if (request.size() == 2) return {{FakeNatPmpRouter::addressReply(0, {203, 0, 113, 7})}};
            return c.replies;
        });
        EXPECT_EQ(once.natPMP(router.address(), 7701, 3600), NatPmpResult::addressOnly("203.0.113.7")) << c.name;
    }
}

TEST_F(NatPmpFixture, AShortReplyIsNoReplyAndTheRequestGoesAgain) {
    FakeNatPmpRouter router([](const Bytes& request, std::size_t index) -> std::vector<Reply> {
        auto reply = FakeNatPmpRouter::addressReply(0, {198, 51, 100, 4});
        if (request.size() == 2 && index == 0) reply.resize(11);
        if (request.size() == 12) reply = FakeNatPmpRouter::mappingReply(0, 7701, 7702, 3600);
        return {{reply}};
    });
    EXPECT_EQ(client.natPMP(router.address(), 7701, 3600), NatPmpResult::mapped("198.51.100.4", 7702));
    const auto requests = router.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].bytes, NatPmpClient::addressRequest());
}

TEST_F(NatPmpFixture, ADatagramFromElsewhereNeitherCountsNorShortensTheWait) {
    NatPmpClient::Options options;
    options.waits = {300ms, 300ms};
    const NatPmpClient spaced(options, cancellation);
    FakeNatPmpRouter router([](const Bytes& request, std::size_t index) -> std::vector<Reply> {
        if (request.size() == 2 && index == 0) {
            // Another device answers at once; the router stays silent.
            return {{FakeNatPmpRouter::addressReply(0, {1, 2, 3, 4}), true}};
        }
        if (request.size() == 2) return {{FakeNatPmpRouter::addressReply(0, {203, 0, 113, 7})}};
        return {{FakeNatPmpRouter::mappingReply(0, 7701, 7701, 3600)}};
    });
    EXPECT_EQ(spaced.natPMP(router.address(), 7701, 3600), NatPmpResult::mapped("203.0.113.7", 7701));
    const auto requests = router.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Had the stranger's datagram ended the first wait, the second request
    // would have followed at once.
    EXPECT_GE(requests[1].at - requests[0].at, 200ms);
}

TEST_F(NatPmpFixture, AGatewayThatIsNotAnIPv4AddressSendsNothing) {
    for (const auto* gateway : {"router.local", "::1", "", "192.168.1"}) {
        EXPECT_EQ(client.natPMP(gateway, 7701, 3600), NatPmpResult::noAddress()) << gateway;
    }
}

TEST_F(NatPmpFixture, ACancellationEndsTheWaitAtOnce) {
    NatPmpClient::Options options;
    options.waits = {30s, 30s, 30s, 30s};
    const NatPmpClient patient(options, cancellation);
    FakeNatPmpRouter router(nullptr);
    std::thread stopper([&] {
        router.waitForRequests(1);
        cancellation.cancel();
    });
    const auto started = SteadyClock::now();
    EXPECT_EQ(patient.natPMP(router.address(), 7701, 3600), NatPmpResult::noAddress());
    stopper.join();
    EXPECT_LT(SteadyClock::now() - started, 10s);
    EXPECT_EQ(router.requests().size(), 1u);
}

}  // namespace
}  // namespace vel
