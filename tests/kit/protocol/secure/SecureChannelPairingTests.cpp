/*
 * Tests pairing, where two ends without a shared key arrive at one six-digit code. After the
 * hellos, the phone sends its nonce Na sealed; the host answers with Nb, to which its hello was
 * already committed, and the code is computed from the shared secret, the transcript and both
 * nonces. A wrong step must close the channel without a code. All but the last test run on manual
 * queues, so each send needs a drain before its effect can be checked. The last runs over loopback
 * TCP and touches the channels only on their queue.
 */
#include "ChannelFixtures.hpp"

#include "kit/base/SerialQueue.hpp"
#include "kit/protocol/transport/TcpTransport.hpp"

#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <future>

using namespace vel;
using namespace vel::testing;
using Role = SecureChannel::Role;
using Decision = SecureChannel::HostDecision;

namespace {

// The code is text, so leading zeros count: "004217" passes, while "4217" and an absent code do
// not.
bool isSixDigits(const std::optional<std::string>& code) {
    return code && code->size() == 6 &&
           std::all_of(code->begin(), code->end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Tells a hang-up by the other end from a protocol failure such as "unexpected handshake", which
// is reported through the same close callback.
bool closedByPeer(const ErrorPtr& error) {
    const auto* failure = errorAs<FramedConnection::Failure>(error);
    return failure && failure->code == FramedConnection::Failure::Code::closedByPeer;
}

}  // namespace

TEST(SecureChannelPairing, bothEndsShowTheSameCode) {
    ChannelPair p;
    // Drains the queue, so both ends have finished the nonce exchange when it returns.
    p.startPairing();
    ASSERT_EQ(p.c.established, 1) << describe(p.c.error);
    ASSERT_EQ(p.h.established, 1) << describe(p.h.error);
    EXPECT_TRUE(isSixDigits(p.client->pairingCode()));
    EXPECT_EQ(p.client->pairingCode(), p.host->pairingCode());
    EXPECT_EQ(p.host->mode(), HandshakeMode::pair);
    EXPECT_TRUE(p.client->isAuthenticated());
    EXPECT_TRUE(p.host->isAuthenticated());
    EXPECT_TRUE(p.host->hasRevealedPairNonce());
    EXPECT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.asked[0].mode, HandshakeMode::pair);

    // The nonces never reach the owners; ordinary messages follow them.
    p.host->send(MessageType::pairingResult, bytesOf("{}"));
    p.client->send(MessageType::ping, {});
    p.queue.runUntilIdle();
    ASSERT_EQ(p.c.messages.size(), 1u);
    EXPECT_EQ(p.c.messages[0].first, MessageType::pairingResult);
    ASSERT_EQ(p.h.messages.size(), 1u);
    EXPECT_EQ(p.h.messages[0].first, MessageType::ping);

    // A second pairing between the same two gives a fresh code.
    ChannelPair again;
    again.startPairing();
    EXPECT_EQ(again.client->pairingCode(), again.host->pairingCode());
}

TEST(SecureChannelPairing, theHostCommitsToTheNonceItReveals) {
    ScriptedLink s(Role::host);
    s.startHost();
    s.peer.sendHello(s.peer.hello(HandshakeMode::pair));
    s.queue.runUntilIdle();
    // The single frame is the host's hello. Its nonce field carries the commitment to Nb, not Nb
    // itself.
    ASSERT_EQ(s.peer.frames.size(), 1u);
    EXPECT_EQ(s.seen.established, 0);  // nothing is decided before the nonces crossed
    EXPECT_FALSE(s.channel->hasRevealedPairNonce());
    EXPECT_FALSE(s.channel->isEstablished());
    s.peer.derive(std::nullopt);

    // Sends before the exchange are not the owner's to make.
    s.channel->sendOnQueue(MessageType::ping, {});
    const auto na = randomBytes(16);
    s.peer.sendRecord(MessageType::pairNonce, na);
    s.queue.runUntilIdle();
    // The hello and the sealed Nb. Had the early ping gone out, there would be a third frame.
    ASSERT_EQ(s.peer.frames.size(), 2u);
    const auto [type, nb] = s.peer.open(1);
    EXPECT_EQ(type, rawValue(MessageType::pairNonce));
    ASSERT_EQ(nb.size(), 16u);
    // The commitment was sent before the host had seen Na, so the host cannot have chosen Nb to
    // suit it.
    EXPECT_EQ(VelCrypto::nonceCommitment(nb), s.peer.peerHello->nonce);
    EXPECT_EQ(s.seen.established, 1);
    // The code is computed again from the scripted peer's own values, with Na before Nb.
    EXPECT_EQ(s.channel->pairingCode(), VelCrypto::pairingCode(s.peer.shared, s.peer.transcript, na, nb));
}

TEST(SecureChannelPairing, hostFailsAnythingButANonceFirst) {
    struct Case {
        const char* what;
        // The one wrong step, taken after a valid exchange of hellos and with the correct keys
        // derived.
        std::function<void(ScriptedPeer&)> act;
        std::string error;
    };
    // The error depends on how far the frame gets. A record that opens but holds the wrong type or
    // length is "unexpected handshake"; bytes that do not open under the derived key give the
    // decryption error. The 33 zero bytes have the size of a real sealed nonce (1 + 16 + 16), so
    // only the tag gives them away. In the last case the four bytes are a big-endian length:
    // 0x00800000 = 8388608.
    const Case cases[] = {
        {"a message first", [](ScriptedPeer& p) { p.sendRecord(MessageType::ping, {}); }, "unexpected handshake"},
        {"15 bytes", [](ScriptedPeer& p) { p.sendRecord(MessageType::pairNonce, Bytes(15, 1)); },
         "unexpected handshake"},
        {"17 bytes", [](ScriptedPeer& p) { p.sendRecord(MessageType::pairNonce, Bytes(17, 1)); },
         "unexpected handshake"},
        {"unknown type", [](ScriptedPeer& p) { p.sendRecord(0x62, Bytes(16, 1)); }, "unexpected handshake"},
        {"not sealed", [](ScriptedPeer& p) { p.connection->sendFrame(Bytes(33, 0)); },
         "couldn't decrypt (wrong pairing key)"},
        {"a second hello", [](ScriptedPeer& p) { p.sendHello(p.hello(HandshakeMode::pair)); },
         "couldn't decrypt (wrong pairing key)"},
        {"oversized", [](ScriptedPeer& p) { p.connection->sendFrame(Bytes(SecureChannel::maxHelloSize + 1, 0)); },
         "unexpected handshake"},
        // Refused on its length alone: the 8 MiB body never has to arrive.
        {"announced full-size frame", [](ScriptedPeer& p) { p.connection->sendRaw(Bytes{0x00, 0x80, 0x00, 0x00}); },
         "unexpected handshake"},
    };
    for (const auto& c : cases) {
        // A new link for each case, since a failed channel stays closed.
        ScriptedLink s(Role::host);
        s.startHost();
        s.peer.sendHello(s.peer.hello(HandshakeMode::pair));
        s.queue.runUntilIdle();
        // The keys must exist before act runs, because sendRecord seals with them.
        s.peer.derive(std::nullopt);
        c.act(s.peer);
        s.queue.runUntilIdle();
        ASSERT_TRUE(s.seen.closed()) << c.what;
        EXPECT_EQ(describe(s.seen.error), c.error) << c.what;
        EXPECT_EQ(s.seen.established, 0) << c.what;
        EXPECT_FALSE(s.channel->pairingCode()) << c.what;
        EXPECT_FALSE(s.channel->hasRevealedPairNonce()) << c.what;
        EXPECT_EQ(s.peer.frames.size(), 1u) << c.what;  // its hello only: Nb stays secret
        // The failure also reaches the wire: the other end sees the connection close.
        EXPECT_TRUE(s.peer.closed) << c.what;
    }
}

TEST(SecureChannelPairing, phoneChecksTheRevealAgainstTheCommitment) {
    struct Case {
        const char* what;
        // Receives the nonce the scripted host committed to, and sends either that or something
        // else.
        std::function<void(ScriptedPeer&, const Bytes& nb)> reveal;
        bool accepted;
    };
    const Case cases[] = {
        {"honest", [](ScriptedPeer& p, const Bytes& nb) { p.sendRecord(MessageType::pairNonce, nb); }, true},
        {"another nonce", [](ScriptedPeer& p, const Bytes&) { p.sendRecord(MessageType::pairNonce, randomBytes(16)); },
         false},
        {"prefix of it",
         [](ScriptedPeer& p, const Bytes& nb) { p.sendRecord(MessageType::pairNonce, ByteSpan(nb).first(15)); },
         false},
        {"a message instead", [](ScriptedPeer& p, const Bytes&) { p.sendRecord(MessageType::pairingResult, {}); },
         false},
    };
    for (const auto& c : cases) {
        // The roles are swapped here: the channel is the phone and the scripted peer the host.
        ScriptedLink s(Role::client);
        s.startClient(HandshakeMode::pair, std::nullopt);
        const auto nb = randomBytes(16);
        // Commits to nb without revealing it. The phone answers with Na, which is why two frames
        // have arrived below.
        s.peer.sendHello(s.peer.hello(HandshakeMode::pair, VelCrypto::nonceCommitment(nb)));
        s.queue.runUntilIdle();
        ASSERT_EQ(s.peer.frames.size(), 2u) << c.what;  // hello, then Na
        EXPECT_EQ(s.seen.established, 0) << c.what;
        s.peer.derive(std::nullopt, 0);
        // The phone's first record, so it opens at counter 0. Na is kept to compute the expected
        // code.
        const auto [type, na] = s.peer.open(1);
        EXPECT_EQ(type, rawValue(MessageType::pairNonce));
        EXPECT_EQ(na.size(), 16u);
        c.reveal(s.peer, nb);
        s.queue.runUntilIdle();
        if (c.accepted) {
            EXPECT_EQ(s.seen.established, 1) << c.what;
            EXPECT_EQ(s.channel->pairingCode(), VelCrypto::pairingCode(s.peer.shared, s.peer.transcript, na, nb));
            EXPECT_TRUE(s.channel->isAuthenticated());
        } else {
            // The phone must refuse a wrong reveal before it has any code to show.
            ASSERT_TRUE(s.seen.closed()) << c.what;
            EXPECT_EQ(describe(s.seen.error), "unexpected handshake") << c.what;
            EXPECT_EQ(s.seen.established, 0) << c.what;
            EXPECT_FALSE(s.channel->pairingCode()) << c.what;
        }
    }
}

// The attack the commitment stops: a man in the middle pairs with the host
// itself, learns the host's code, then searches nonces for the phone's side
// until the phone would show the same code.
TEST(SecureChannelPairing, aManInTheMiddleSearchingNoncesCannotMatchTheCodes) {
    // First the searched nonce is revealed in place of the committed one, then the committed nonce
    // itself. The two runs cover both choices left to the middle once its hello is out.
    for (const bool revealHonestly : {false, true}) {
        // This queue serves only the link to the real host. The phone below has its own queue, and
        // the two links share nothing but the code being searched for.
        ManualQueue queue;
        // The man in the middle as a phone towards the real host.
        auto hostLink = MemoryTransport::pair(queue);
        auto mitmClient = SecureChannel::make(FramedConnection::make(std::move(hostLink.first), queue), Role::client);
        auto host = SecureChannel::make(FramedConnection::make(std::move(hostLink.second), queue), Role::host);
        Observed hostSeen, mitmSeen;
        hostSeen.watch(*host);
        mitmSeen.watch(*mitmClient);
        host->startHost("7f26727889d2c6f4", "Test Host", [](const HandshakeHello&) { return Decision::accept(); });
        mitmClient->startClient(HandshakeMode::pair, "a1b2c3d4e5f60718293a4b5c6d7e8f90", "Test Phone", std::nullopt);
        queue.runUntilIdle();
        // Checked before the dereference on the next line. This code is the target of the search.
        ASSERT_TRUE(host->pairingCode());
        const auto hostCode = *host->pairingCode();

        // The man in the middle as a host towards the real phone.
        ScriptedLink phone(Role::client);
        phone.startClient(HandshakeMode::pair, std::nullopt);
        // This choice is fixed before Na is known: the commitment goes out in the hello, and the
        // phone sends Na only afterwards.
        const auto committed = randomBytes(16);
        phone.peer.sendHello(phone.peer.hello(HandshakeMode::pair, VelCrypto::nonceCommitment(committed)));
        phone.queue.runUntilIdle();
        phone.peer.derive(std::nullopt, 0);
        const auto na = phone.peer.open(1).second;

        // It now knows everything the phone's code depends on and searches.
        std::optional<Bytes> match;
        Bytes best = randomBytes(16);
        // Six digits allow a million codes, so 5000 draws would find a match in roughly one run
        // out of 200. The checks below do not depend on it, because the phone must refuse a
        // matching nonce too if it is not the committed one.
        for (int i = 0; i < 5000 && !match; ++i) {
            auto candidate = randomBytes(16);
            if (VelCrypto::pairingCode(phone.peer.shared, phone.peer.transcript, na, candidate) == hostCode)
                match = candidate;
            // Keeps the latest candidate to send if no match turns up. A match has already been
            // copied by this point.
            best = std::move(candidate);
        }
        // In the first run this sends a nonce other than the committed one, whether or not the
        // search succeeded.
        phone.peer.sendRecord(MessageType::pairNonce, revealHonestly ? committed : match.value_or(best));
        phone.queue.runUntilIdle();
        if (revealHonestly) {
            // Bound by its commitment, it shows the phone a code it could not choose.
            ASSERT_EQ(phone.seen.established, 1);
            EXPECT_NE(phone.channel->pairingCode(), hostCode);
        } else {
            // Anything but the committed nonce ends the pairing on the phone.
            ASSERT_TRUE(phone.seen.closed());
            EXPECT_EQ(describe(phone.seen.error), "unexpected handshake");
            EXPECT_FALSE(phone.channel->pairingCode());
        }
    }
}

// A peer that learns the host's nonce and walks away (as a man in the middle
// testing one code after another would) leaves an attempt the host saw.
TEST(SecureChannelPairing, aPeerThatAbortsAfterTheRevealLeavesAVisibleAttempt) {
    ScriptedLink s(Role::host);
    std::optional<std::string> codeAtEstablishment;
    // Reads the code inside the callback, which shows that it is already set when the channel
    // announces that it is established.
    s.channel->setOnEstablished([&] { codeAtEstablishment = s.channel->pairingCode(); });
    s.startHost();
    s.peer.sendHello(s.peer.hello(HandshakeMode::pair));
    s.queue.runUntilIdle();
    s.peer.derive(std::nullopt);
    s.peer.sendRecord(MessageType::pairNonce, randomBytes(16));
    s.queue.runUntilIdle();
    // The second frame is the sealed Nb, so the peer leaves only after it has what it needs to
    // compute the code.
    ASSERT_EQ(s.peer.frames.size(), 2u);
    s.peer.connection->close();
    s.queue.runUntilIdle();

    EXPECT_TRUE(isSixDigits(codeAtEstablishment));
    ASSERT_TRUE(s.seen.closed());
    EXPECT_TRUE(closedByPeer(s.seen.error));
    // Closing ends isEstablished but keeps the code, the reveal flag and the authenticated state.
    // The host's owner can therefore still tell that this attempt got as far as a code.
    EXPECT_TRUE(s.channel->hasRevealedPairNonce());
    EXPECT_TRUE(s.channel->isAuthenticated());
    EXPECT_EQ(s.channel->pairingCode(), codeAtEstablishment);
    EXPECT_FALSE(s.channel->isEstablished());
}

TEST(SecureChannelPairing, pairsOverLoopbackTcpAndLosesNothingBeforeACleanClose) {
    // The queue works while the test thread waits on futures. It is declared first, so it outlives
    // the acceptor and the channels that use it.
    SerialQueue queue("pairing-test");
    // Port 0 lets the system pick a free port, which is read back for the client to dial.
    asio::ip::tcp::acceptor acceptor(queue.context(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto port = acceptor.local_endpoint().port();

    // These carry the two events from the queue to the waiting test thread.
    std::promise<void> bothEstablished, hostClosed;
    int established = 0;
    std::shared_ptr<SecureChannel> host, client;
    std::vector<std::pair<MessageType, std::size_t>> hostMessages;
    ErrorPtr hostError, clientError;
    bool clientClosed = false;
    auto onEstablished = [&] {
        // Both ends share this handler. The promise is set only when the count reaches 2, as
        // setting it twice would throw.
        if (++established == 2) bothEstablished.set_value();
    };
    const Bytes big(1 << 20, 0xab);

    acceptor.async_accept([&](const asio::error_code& error, asio::ip::tcp::socket socket) {
        ASSERT_FALSE(error);
        // Runs on the queue once the client connects. The handlers are attached before startHost,
        // so no event can come before them.
        host = SecureChannel::make(FramedConnection::make(TcpTransport::accepted(std::move(socket)), queue),
                                   Role::host);
        host->setOnEstablished(onEstablished);
        host->setOnMessage([&](MessageType type, Bytes payload) { hostMessages.emplace_back(type, payload.size()); });
        host->setOnClose([&](ErrorPtr error) {
            hostError = error;
            hostClosed.set_value();
        });
        host->startHost("7f26727889d2c6f4", "Test Host", [](const HandshakeHello&) { return Decision::accept(); });
    });
    // The client is created and started on its queue. sync returns only after the body has run, so
    // capturing locals by reference is fine.
    queue.sync([&] {
        client = SecureChannel::make(FramedConnection::dial(queue, "127.0.0.1", port), Role::client);
        client->setOnEstablished(onEstablished);
        client->setOnClose([&](ErrorPtr error) {
            clientError = error;
            clientClosed = true;
        });
        client->startClient(HandshakeMode::pair, "a1b2c3d4e5f60718293a4b5c6d7e8f90", "Test Phone", std::nullopt);
    });
    // The time limit turns a stalled handshake into a test failure instead of a hang.
    ASSERT_EQ(bothEstablished.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    std::optional<std::string> hostCode, clientCode;
    // The codes are read on the queue too, where the channels change their state.
    queue.sync([&] {
        hostCode = host->pairingCode();
        clientCode = client->pairingCode();
        // A large message and then the bye: both must arrive before the end.
        client->send(MessageType::fileChunk, big);
        // Called straight after a send of 1048576 bytes, with no wait between them. The close must
        // let that message and its own bye go out before the connection ends.
        client->close("paired");
    });
    EXPECT_TRUE(isSixDigits(hostCode));
    EXPECT_EQ(hostCode, clientCode);

    ASSERT_EQ(hostClosed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    queue.sync([&] {
        // The chunk and the bye, in that order. The pairing nonces are not passed to the owner, so
        // they do not count here.
        ASSERT_EQ(hostMessages.size(), 2u);
        EXPECT_EQ(hostMessages[0], std::make_pair(MessageType::fileChunk, big.size()));
        EXPECT_EQ(hostMessages[1].first, MessageType::bye);
        // The two ends report one close differently: the host sees its peer hang up, while the
        // client, which asked for the close, gets a null error.
        EXPECT_TRUE(closedByPeer(hostError)) << describe(hostError);
        EXPECT_TRUE(clientClosed);
        EXPECT_EQ(clientError, nullptr) << describe(clientError);
        // Channels and acceptor are released on the queue that runs their callbacks, while it is
        // still alive.
        host.reset();
        client.reset();
        acceptor.close();
    });
}
