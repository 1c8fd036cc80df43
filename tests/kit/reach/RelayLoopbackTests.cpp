/*
 * Runs the real agent and dialer over TCP against a TestRelay on the loopback interface, with real
 * threads and real time. Calls into them are made inside queue.sync, and their callbacks push
 * short texts into the inbox, which the test thread waits on. This is where both ends meet: a
 * frame goes from the dialling side through the relay to the host and an answer comes back.
 */
#include "kit/base/SerialQueue.hpp"
#include "kit/reach/RelayDialer.hpp"
#include "kit/reach/RelayHostAgent.hpp"
#include "tests/support/TestRelay.hpp"

#include <asio/error.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include "tests/support/Inbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {


// agent and keep are used inside queue.sync and in callbacks, without a lock, so they rely on
// everything running on the queue. keep owns the connections of both sides; without it a
// connection would lose this owner as soon as its callback returned.
struct Loopback {
    TestRelay relay;
    SerialQueue queue{"velmora.test"};
    Connector connector = Connector::tcp(queue);
    Inbox inbox;
    std::shared_ptr<RelayHostAgent> agent;
    std::vector<std::shared_ptr<FramedConnection>> keep;

    ~Loopback() {
        // Teardown runs on the queue so that it cannot overlap a callback that is adding to keep.
        // It comes before the members are destroyed, while the inbox the callbacks write to still
        // exists.
        queue.sync([&] {
            for (auto& c : keep) c->close();
            keep.clear();
            agent.reset();
        });
    }

    void startAgent(const std::string& room, RelayEndpoint endpoint) {
        queue.sync([&] {
            agent = RelayHostAgent::make(endpoint, room, connector);
            agent->setOnStatus([this](const RelayHostAgent::Status& s) { inbox.push("status " + s.description()); });
            agent->setOnIncoming([this](std::shared_ptr<FramedConnection> c) {
                keep.push_back(c);
                // The handler is stored in the connection it answers on. A strong pointer here
                // would make the connection own itself, and clearing keep would no longer release
                // it.
                c->setOnFrame([this, weak = std::weak_ptr(c)](Bytes payload) {
                    inbox.push("host got " + std::string(textOf(payload)));
                    if (auto c = weak.lock()) c->sendFrame(bytesOf("pong"));
                });
            });
            agent->start();
        });
    }
};

TEST(RelayLoopback, aPhoneReachesTheHostThroughTheRelayAndBothSpeakFrames) {
    Loopback t;
    const std::string room = "00112233445566778899aabbccddeeff";
    t.startAgent(room, t.relay.endpoint());
    ASSERT_TRUE(t.inbox.waitFor("status online"));

    // Both questions are under way at once and may be answered in either order, so each pushes its
    // own wording.
    t.queue.sync([&] {
        RelayDialer::isOnline(t.relay.endpoint(), room, 5, t.connector, [&](std::optional<bool> online) {
            t.inbox.push(online ? (*online ? "online" : "offline") : "no answer");
        });
        RelayDialer::isOnline(t.relay.endpoint(), "ffffffffffffffffffffffffffffffff", 5, t.connector,
                              [&](std::optional<bool> online) {
                                  t.inbox.push(online ? (*online ? "other online" : "other offline") : "no answer");
                              });
    });
    ASSERT_TRUE(t.inbox.waitFor("online"));
    ASSERT_TRUE(t.inbox.waitFor("other offline"));

    t.queue.sync([&] {
        RelayDialer::connect(t.relay.endpoint(), room, t.connector,
                             [&](std::shared_ptr<FramedConnection> c, ErrorPtr error) {
                                 if (!c) {
                                     t.inbox.push("dial failed " + error->description());
                                     return;
                                 }
                                 t.keep.push_back(c);
                                 // Set before the ping is sent, so the handler is in place when
                                 // the pong comes back.
                                 c->setOnFrame([&](Bytes payload) { t.inbox.push("phone got " + std::string(textOf(payload))); });
                                 c->sendFrame(bytesOf("ping"));
                             });
    });
    EXPECT_TRUE(t.inbox.waitFor("host got ping"));
    EXPECT_TRUE(t.inbox.waitFor("phone got pong"));
    // Only the connect was joined to the host; the two status questions add nothing to the count.
    EXPECT_EQ(t.relay.spliceCount(), 1u);

    t.queue.sync([&] {
        // Nobody registered this room, so the relay itself has to turn the dial down, and the
        // dialer reports that in its own words.
        RelayDialer::connect(t.relay.endpoint(), "nobody-here", t.connector,
                             [&](std::shared_ptr<FramedConnection>, ErrorPtr error) {
                                 t.inbox.push("dial failed " + error->description());
                             });
    });
    EXPECT_TRUE(t.inbox.waitFor("dial failed computer is offline"));
}

TEST(RelayLoopback, theAgentRegistersAgainAfterTheRelayDropsIt) {
    Loopback t;
    t.startAgent("00112233445566778899aabbccddeeff", t.relay.endpoint());
    ASSERT_TRUE(t.inbox.waitFor("status online"));
    t.relay.dropHosts();
    EXPECT_TRUE(t.inbox.waitFor("status retrying: connection closed"));
    // The first "status online" is already in the inbox, so the loop waits for a count of two. 100
    // rounds of 50 ms give it about five seconds, enough for the one-second wait before the first
    // retry.
    for (int i = 0; i < 100 && t.inbox.count("status online") < 2; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(t.inbox.count("status online"), 2u);
    // Registering again must replace the dropped room, not add a second one.
    EXPECT_EQ(t.relay.roomCount(), 1u);
}

TEST(RelayLoopback, anInvalidRelayNameFailsWithoutAsking) {
    Loopback t;
    // Capitals and the trailing dot must not hide the reserved ending. The checks below mark its
    // limits: "invalid" has to be a whole label, and the last one.
    t.startAgent("00112233445566778899aabbccddeeff", {"relay.velmora.INVALID.", 7700});
    EXPECT_TRUE(t.inbox.waitFor("status retrying: " + std::error_code(asio::error::host_not_found).message()));
    EXPECT_TRUE(isReservedInvalidName("invalid"));
    EXPECT_FALSE(isReservedInvalidName("notinvalid"));
    EXPECT_FALSE(isReservedInvalidName("relay.invalid.example"));
}

TEST(RelayLoopback, theTestRelayProbesLoopbackPortsAndEnforcesItsLineLimit) {
    Loopback t;
    asio::io_context context;
    // Port 0 lets the system pick a free port. The acceptor listens from its construction, and the
    // system completes connections to it without any accept call, so a probe can succeed.
    asio::ip::tcp::acceptor listening(context, {asio::ip::make_address("127.0.0.1"), 0});
    const auto open = listening.local_endpoint().port();
    asio::ip::tcp::acceptor closed(context, {asio::ip::make_address("127.0.0.1"), 0});
    const auto shut = closed.local_endpoint().port();
    // Closing frees the port after its number was read, which leaves a port nobody listens on for
    // the second probe.
    closed.close();

    t.queue.sync([&] {
        RelayDialer::probe(t.relay.endpoint(), open, 5, t.connector, [&](std::optional<bool> a) {
            t.inbox.push(a ? (*a ? "open reachable" : "open unreachable") : "open none");
        });
        RelayDialer::probe(t.relay.endpoint(), shut, 5, t.connector, [&](std::optional<bool> a) {
            t.inbox.push(a ? (*a ? "shut reachable" : "shut unreachable") : "shut none");
        });
    });
    EXPECT_TRUE(t.inbox.waitFor("open reachable"));
    EXPECT_TRUE(t.inbox.waitFor("shut unreachable"));

    asio::ip::tcp::socket raw(context);
    raw.connect({asio::ip::make_address("127.0.0.1"), t.relay.port()});
    // 1024 bytes without a newline never form a request, so only the line limit can make the relay
    // act.
    asio::write(raw, asio::buffer(std::string(1024, 'x')));
    char byte;
    asio::error_code error;
    asio::read(raw, asio::buffer(&byte, 1), error);
    // End of file means the relay closed in an orderly way without answering: a reply byte would
    // leave the error clear, and a reset would give another code.
    EXPECT_EQ(error, asio::error::eof);
}

}  // namespace
