/*
 * Runs FramedConnection over real loopback sockets, to check what the in-memory transport can't
 * show: kernel buffering, half-close, refusal and socket options. The connection lives on a serial
 * queue, so tests reach it through queue.sync, while its callbacks push events into an inbox on
 * which the test thread waits. The peer is mostly a plain blocking socket accepted by the test,
 * which gives it control over when bytes are read and when its end closes. One test puts a second
 * FramedConnection on the accepted socket instead.
 */
#include "FramedFixture.hpp"

#include "kit/base/SerialQueue.hpp"
#include "kit/protocol/transport/LocalLinkClassifier.hpp"
#include "kit/protocol/transport/TcpTransport.hpp"

#include <asio/read.hpp>
#include <asio/write.hpp>
#include "tests/support/Inbox.hpp"

#include <gtest/gtest.h>

#include <netinet/tcp.h>

#include <condition_variable>
#include <mutex>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Events from the connection's queue, and how it closed.
struct ConnectionInbox : vel::testing::Inbox {
    // Written under the inbox's mutex on the connection's queue. Tests read it after they have
    // seen the close event.
    ErrorPtr closeError;
};

// A connection dialled on a serial queue to a plain listening socket of
// the test.
struct TcpFixture {
    // Declared first and so destroyed last, because the acceptor and the connection use its
    // context.
    SerialQueue queue{"velmora.test"};
    // Port 0 lets the system choose a free port, so parallel runs don't collide; port() returns
    // the one chosen.
    asio::ip::tcp::acceptor acceptor{queue.context(), {asio::ip::make_address("127.0.0.1"), 0}};
    std::shared_ptr<FramedConnection> connection;
    ConnectionInbox inbox;

    // Teardown runs on the queue while the inbox still exists, since closing may push a last event
    // into it through the captured pointer.
    ~TcpFixture() {
        queue.sync([&] {
            if (connection) connection->close();
            connection.reset();
            acceptor.close();
        });
    }

    std::uint16_t port() const { return acceptor.local_endpoint().port(); }

    void dial(std::uint16_t port) {
        // Creating, wiring and starting happen in one turn of the queue, so no event can come
        // before its callback is set.
        queue.sync([&] {
            connection = FramedConnection::dial(queue, "127.0.0.1", port);
            connection->setOnReady([this] { inbox.push("ready"); });
            connection->setOnFrame([this](Bytes payload) { inbox.push(describe(payload)); });
            connection->setOnClose([this](ErrorPtr error) {
                {
                    // The error is stored before the event is pushed, so a test that has seen
                    // "close:" finds it in place.
                    std::lock_guard lock(inbox.mutex);
                    inbox.closeError = error;
                }
                inbox.push("close:" + (error ? error->description() : std::string("none")));
            });
            connection->start();
        });
    }

    std::int64_t bytesInFlight() {
        std::int64_t value = 0;
        queue.sync([&] { value = connection->bytesInFlight(); });
        return value;
    }
};

}  // namespace

TEST(FramedTcp, peerHalfCloseDeliversTheLastFrameThenClosedByPeer) {
    TcpFixture f;
    f.dial(f.port());
    auto server = f.acceptor.accept();
    asio::write(server, asio::buffer(concat({frame("first"), frame("last")})));
    // Only the sending direction ends here. The connection has to read both frames before it
    // treats the end of the stream as a close.
    server.shutdown(asio::ip::tcp::socket::shutdown_send);
    ASSERT_TRUE(f.inbox.waitForClose());
    EXPECT_EQ(f.inbox.snapshot(), (std::vector<std::string>{"ready", "first", "last", "close:connection closed"}));
    bool local = false;
    // The link can still be classified after the connection has closed.
    f.queue.sync([&] { local = f.connection->isLocalLink(); });
    EXPECT_TRUE(local);
}

TEST(FramedTcp, theInstalledClassifierDecidesWhetherTheLinkIsLocal) {
    std::vector<std::string> asked;
    // The classifier is global and captures a local list, so it must be removed before that list
    // goes away. Returning false overrides what a loopback address would otherwise give.
    setLocalLinkClassifier([&](const std::string& address) -> std::optional<bool> {
        asked.push_back(address);
        return false;
    });
    // Declared before the fixture and so destroyed after it: the connection is gone by the time
    // the classifier is removed, even if an assertion leaves the test early.
    struct Uninstall {
        ~Uninstall() { setLocalLinkClassifier(nullptr); }
    } uninstall;
    TcpFixture f;
    f.dial(f.port());
    auto server = f.acceptor.accept();
    ASSERT_TRUE(f.inbox.waitFor("ready"));
    bool local = true;
    f.queue.sync([&] { local = f.connection->isLocalLink(); });
    EXPECT_FALSE(local);
    // One question for the whole connection, with the bare address and no port.
    EXPECT_EQ(asked, (std::vector<std::string>{"127.0.0.1"}));
}

TEST(FramedTcp, aRefusedConnectionClosesWithTheNetworkError) {
    TcpFixture f;
    // The port must be read while the acceptor is open; once it closes, nothing listens there and
    // the dial is refused.
    const auto port = f.port();
    f.queue.sync([&] { f.acceptor.close(); });
    f.dial(port);
    ASSERT_TRUE(f.inbox.waitForClose());
    // The close is the only event, so "ready" was never reported.
    EXPECT_EQ(f.inbox.snapshot().size(), 1u);
    const auto* network = errorAs<NetworkError>(f.inbox.closeError);
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->code, asio::error::connection_refused);
}

TEST(FramedTcp, bytesInFlightShowsTheBacklogAndReturnsToZero) {
    TcpFixture f;
    // A small receive window (inherited by the accepted socket) keeps what
    // the kernels can absorb far below what is sent, whatever the machine.
    f.acceptor.set_option(asio::socket_base::receive_buffer_size(64 * 1024));
    f.dial(f.port());
    auto server = f.acceptor.accept();
    ASSERT_TRUE(f.inbox.waitFor([](const auto& e) { return !e.empty(); }));
    constexpr std::size_t frames = 64;
    constexpr std::size_t payload = 256 * 1024;
    // 64 frames of 256 KiB make 16 MiB, queued in one turn without waiting for the peer.
    f.queue.sync([&] {
        const Bytes block(payload, 0x5A);
        for (std::size_t i = 0; i < frames; ++i) f.connection->sendFrame(block);
    });
    // The peer reads nothing yet: the kernel holds only a bounded part, the
    // rest stays counted.
    std::this_thread::sleep_for(100ms);
    // A quarter of the total is a cautious bound that leaves room for whatever the kernels on both
    // sides absorb.
    EXPECT_GT(f.bytesInFlight(), 4 * 1024 * 1024);

    // Each frame carries a four-byte prefix, so exactly 64 * 262,148 = 16,777,472 bytes must
    // arrive; asio::read blocks until they do.
    Bytes received(frames * (payload + 4));
    asio::read(server, asio::buffer(received));
    // The peer may hold the last byte before the sender's queue has handled its completion, so the
    // count is polled, for about ten seconds at most.
    for (int i = 0; i < 2000 && f.bytesInFlight() != 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(f.bytesInFlight(), 0);
    EXPECT_EQ(Bytes(received.begin(), received.begin() + 4), lengthPrefix(payload));
}

TEST(FramedTcp, twoConnectionsLoseNothingSentBeforeACleanClose) {
    TcpFixture f;
    f.dial(f.port());
    std::shared_ptr<FramedConnection> accepted;
    Inbox serverInbox;
    // Changed by the frame handler on the queue, and therefore also read there at the end.
    std::size_t receivedBytes = 0;
    auto socket = f.acceptor.accept();
    f.queue.sync([&] {
        accepted = FramedConnection::make(TcpTransport::accepted(std::move(socket)), f.queue);
        accepted->setOnFrame([&](Bytes payload) {
            receivedBytes += payload.size();
            serverInbox.push(describe(payload));
        });
        accepted->setOnClose([&](ErrorPtr error) { serverInbox.push("close:" + (error ? error->description() : "none")); });
        accepted->start();
    });
    ASSERT_TRUE(f.inbox.waitFor([](const auto& e) { return !e.empty(); }));
    f.queue.sync([&] {
        accepted->sendFrame(bytesOf("welcome"));
        const Bytes block(1024 * 1024, 1);
        for (int i = 0; i < 16; ++i) f.connection->sendFrame(block);
        f.connection->sendFrame(bytesOf("done"));
        // close() follows directly on more than 16 MiB of queued frames. It must let them leave
        // first and then end the stream, which the other side sees as a normal close by its peer.
        f.connection->close();
    });
    ASSERT_TRUE(serverInbox.waitForClose());
    const auto events = serverInbox.snapshot();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "done");
    EXPECT_EQ(events.back(), "close:connection closed");
    f.queue.sync([&] {
        // Sixteen blocks of 1 MiB plus the four bytes of "done"; a lost block would show here even
        // though "done" arrived.
        EXPECT_EQ(receivedBytes, 16u * 1024 * 1024 + 4);
        // Released on the queue, where the connection's work runs, before the locals its callbacks
        // refer to are destroyed.
        accepted.reset();
    });
}

// A process may end once whenClosed has run: what was sent has left and the
// peer has finished too.
TEST(FramedTcp, whenClosedRunsOnceWhatWasSentHasLeftAndThePeerFinished) {
    TcpFixture f;
    f.dial(f.port());
    auto server = f.acceptor.accept();
    ASSERT_TRUE(f.inbox.waitFor("ready"));
    constexpr std::size_t payload = 4 * 1024 * 1024;
    f.queue.sync([&] {
        f.connection->sendFrame(Bytes(payload, 7));
        f.connection->close();
        // Registered after close(), while the payload may still be on its way out, so it must wait
        // for the rest.
        f.connection->whenClosed([&] { f.inbox.push("gone"); });
    });
    // Everything arrives, then our end finishes; the connection is not over
    // while the peer's end is open.
    Bytes received(payload + 4);
    asio::read(server, asio::buffer(received));
    std::uint8_t more = 0;
    asio::error_code end;
    // With the whole frame read, the next read blocks until the connection ends its sending side,
    // and then reports end of file.
    server.read_some(asio::buffer(&more, 1), end);
    EXPECT_EQ(end, asio::error::eof);
    EXPECT_EQ(f.inbox.count("gone"), 0u);
    // Closing the peer's socket is the last condition whenClosed was waiting for.
    server.close();
    EXPECT_TRUE(f.inbox.waitFor("gone"));
    // Asked again afterwards, it answers at once.
    f.queue.sync([&] { f.connection->whenClosed([&] { f.inbox.push("again"); }); });
    EXPECT_TRUE(f.inbox.waitFor("again"));
}

TEST(FramedTcp, socketsGetTheConnectionOptions) {
    SerialQueue queue("velmora.test");
    asio::ip::tcp::acceptor acceptor(queue.context(), {asio::ip::make_address("127.0.0.1"), 0});
    asio::ip::tcp::socket client(queue.context());
    client.connect(acceptor.local_endpoint());
    TcpTransport::configure(client);
    const auto get = [&](int level, int name) {
        // Starting from -1 makes a failed getsockopt visible, as no option below is expected to
        // have that value.
        int value = -1;
        socklen_t size = sizeof value;
        ::getsockopt(client.native_handle(), level, name, &value, &size);
        return value;
    };
    EXPECT_EQ(get(IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 1);
    // Together these find a silent peer after about 25 seconds: 10 idle, then three unanswered
    // probes 5 seconds apart.
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPIDLE), 10);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPINTVL), 5);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPCNT), 3);
    // Limits the unsent data the kernel takes before the socket stops being writable, so a backlog
    // stays in the connection's own count.
    EXPECT_EQ(get(IPPROTO_TCP, TCP_NOTSENT_LOWAT), 128 * 1024);
    queue.sync([&] {
        client.close();
        acceptor.close();
    });
}
