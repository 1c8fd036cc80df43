/*
 * Runs the client against a host over real sockets on this machine, first directly and then
 * through a test relay. LoopbackHost and Phone each work on their own queue, so the test thread
 * learns of events through the text lines their callbacks push into an Inbox, and waits for those
 * lines. Direct and relayed connections both end in admit(), which puts a host-side secure channel
 * on them. Teardown on either side happens on the owning queue before its members go.
 */
#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/protocol/transport/TcpTransport.hpp"
#include "kit/reach/RelayHostAgent.hpp"
#include "tests/support/TestRelay.hpp"

#include <asio/ip/tcp.hpp>
#include "tests/support/Inbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {


// Both ends use this identifier: the host derives its LAN tag and relay room from it, and the
// phone names it in its PairedHost.
const std::string hostID = "00112233445566778899aabbccddeeff";
const Bytes secret(32, 0x21);

// A host on its own queue: a TCP listener on loopback and, when asked, a
// registration at a relay; every channel answers pings.
struct LoopbackHost {
    // Declared first because the acceptor is built on its context; it is therefore also destroyed
    // last.
    SerialQueue queue{"velmora.testhost"};
    // Port 0 lets the system pick a free port, which port() reads back for the phone.
    asio::ip::tcp::acceptor acceptor{queue.context(), {asio::ip::make_address("127.0.0.1"), 0}};
    std::shared_ptr<RelayHostAgent> agent;
    std::vector<std::shared_ptr<SecureChannel>> channels;
    Inbox inbox;

    LoopbackHost() {
        queue.sync([this] { acceptNext(); });
    }
    ~LoopbackHost() {
        queue.sync([this] {
            // Closing cancels the pending accept, whose handler returns on the error without
            // touching this object or accepting again.
            acceptor.close();
            for (auto& c : channels) c->fail(nullptr);
            channels.clear();
            agent.reset();
        });
    }
    std::uint16_t port() const { return acceptor.local_endpoint().port(); }

    void acceptNext() {
        acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
            if (error) return;
            admit(FramedConnection::make(TcpTransport::accepted(std::move(socket)), queue));
            // Each accept asks for just one connection, so it has to be renewed for the next.
            acceptNext();
        });
    }
    void admit(std::shared_ptr<FramedConnection> connection) {
        auto channel = SecureChannel::make(std::move(connection), SecureChannel::Role::host);
        // The channel stores this callback, so capturing a shared pointer would make the channel
        // keep itself alive.
        std::weak_ptr<SecureChannel> weak = channel;
        channel->setOnMessage([this, weak](MessageType type, Bytes payload) {
            auto channel = weak.lock();
            // The payload goes back unchanged; the tests see the answer as the phone's round trip
            // line.
            if (type == MessageType::ping && channel) channel->sendOnQueue(MessageType::pong, payload);
            if (type == MessageType::clientHello) {
                inbox.push("hello via " + std::string(rawValue(VelJSON::decode<ClientInfo>(payload).path)));
            }
        });
        // Started after the message callback is set, so no early message is missed. The hello
        // isn't examined: every phone is accepted with the shared secret.
        channel->startHost(VelCrypto::lanTag(hostID), "Desk", [](const HandshakeHello&) {
            return SecureChannel::HostDecision::accept(secret);
        });
        // This list owns the channel, as the callback holds it weakly.
        channels.push_back(channel);
    }
    void registerAt(const RelayEndpoint& relay) {
        queue.sync([&] {
            agent = RelayHostAgent::make(relay, VelCrypto::roomID(hostID), Connector::tcp(queue));
            // Both callbacks are in place before start(), so the first status and the first
            // connection are reported.
            agent->setOnStatus([this](const RelayHostAgent::Status& s) { inbox.push("relay " + s.description()); });
            agent->setOnIncoming([this](std::shared_ptr<FramedConnection> c) { admit(std::move(c)); });
            agent->start();
        });
    }
};

struct Phone {
    // Held here as well, so the queue's thread is joined by the test when the
    // phone goes, even if the client's last reference ends on that thread.
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.client");
    std::shared_ptr<VelClient> client =
        VelClient::make({"a1b2c3d4e5f60718293a4b5c6d7e8f90", "Test Phone"}, {queue, Connector::tcp(*queue)});
    Inbox inbox;
    ~Phone() {
        // Let go of the client on its queue, between tasks, so the queue is
        // the test's to end.
        queue->sync([this] { client.reset(); });
    }
    Phone() {
        client->onState = [this](const ClientState& s) { inbox.push(describe(s)); };
        client->onRoundTrip = [this](double) { inbox.push("round trip"); };
    }
    void connect(ClientRoute route) {
        client->connect(PairedHost(hostID, "Desk", secret, std::nullopt, std::nullopt, std::nullopt, Date{}),
                        std::move(route), ClientInfo{.deviceName = "Test Phone"});
    }
};

TEST(VelClientLoopback, connectionErrorsReadAsWhatHappened) {
    std::uint16_t closedPort = 0;
    {
        asio::io_context context;
        // Binds a free port and gives it up at the end of the block, so that nothing listens there
        // when the phone dials.
        asio::ip::tcp::acceptor probe(context, {asio::ip::make_address("127.0.0.1"), 0});
        closedPort = probe.local_endpoint().port();
    }
    Phone refused;
    refused.connect(ClientRoute::direct(NetworkEndpoint::hostPort("127.0.0.1", closedPort)));
    EXPECT_TRUE(refused.inbox.waitFor("failed(The computer refused the connection)"));

    Phone unknown;
    // The .invalid top-level domain is reserved and never resolves, so the lookup itself fails.
    unknown.connect(ClientRoute::internet(NetworkEndpoint::hostPort("desk.invalid", 7701)));
    EXPECT_TRUE(unknown.inbox.waitFor("failed(Couldn't find that address)"));
}

TEST(VelClientLoopback, aSessionOverTcpAndThroughARelay) {
    LoopbackHost host;
    {
        // The block ends this phone before the relay part, which uses a new one with an empty
        // inbox.
        Phone phone;
        phone.connect(ClientRoute::direct(NetworkEndpoint::hostPort("127.0.0.1", host.port())));
        EXPECT_TRUE(phone.inbox.waitFor("connected(lan)"));
        EXPECT_TRUE(host.inbox.waitFor("hello via lan"));
        EXPECT_TRUE(phone.inbox.waitFor("round trip"));
    }
    TestRelay relay;
    host.registerAt(relay.endpoint());
    // The host has to be registered before the phone asks the relay for it, so there is no point
    // in going on without this line.
    ASSERT_TRUE(host.inbox.waitFor("relay online"));
    Phone phone;
    phone.connect(ClientRoute::relay(relay.endpoint()));
    EXPECT_TRUE(phone.inbox.waitFor("connected(relay)"));
    EXPECT_TRUE(host.inbox.waitFor("hello via relay"));
    EXPECT_TRUE(phone.inbox.waitFor("round trip"));
    // Exactly one splice: the earlier direct session did not pass through the relay.
    EXPECT_EQ(relay.spliceCount(), 1u);
    phone.client->disconnect(true);
    EXPECT_TRUE(phone.inbox.waitFor("idle"));
}

}  // namespace
