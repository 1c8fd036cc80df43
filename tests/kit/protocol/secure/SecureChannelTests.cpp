/*
 * Exercises a secure channel's handshake, record exchange and shutdown on a queue that the tests
 * run by hand. ChannelPair joins a real client to a real host, while ScriptedLink sets one real
 * channel against a peer whose hellos and records the test writes itself, which allows malformed
 * input. Callbacks land in one recorder per side, holding messages, the close count and the
 * closing error, and the assertions read those recorders. What a send or hello causes happens as
 * the queue runs, so a test runs the queue or advances its clock before checking the effect on the
 * other side.
 */
#include "ChannelFixtures.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;
using Role = SecureChannel::Role;
using Decision = SecureChannel::HostDecision;

namespace {

// Gives null when the error is of another type, so a caller has to check the pointer before
// reading the code or version.
const SecureChannel::Failure* channelFailure(const ErrorPtr& error) {
    return errorAs<SecureChannel::Failure>(error);
}

// Both the type and the code must match. An error of any other type gives a null pointer and
// therefore false, so a failure raised by the channel itself doesn't count as a plain disconnect.
bool closedByPeer(const ErrorPtr& error) {
    const auto* failure = errorAs<FramedConnection::Failure>(error);
    return failure && failure->code == FramedConnection::Failure::Code::closedByPeer;
}

}  // namespace

// --- session mode ------------------------------------------------------------

TEST(SecureChannelSession, sameKeyEstablishesAndCarriesMessagesBothWays) {
    ChannelPair p;
    p.startSession();
    ASSERT_EQ(p.c.established, 1);
    ASSERT_EQ(p.h.established, 1);
    EXPECT_EQ(p.c.transportReady, 1);
    EXPECT_TRUE(p.client->isEstablished());
    EXPECT_TRUE(p.host->isEstablished());
    EXPECT_FALSE(p.client->pairingCode());
    EXPECT_FALSE(p.host->pairingCode());
    EXPECT_EQ(p.host->mode(), HandshakeMode::session);
    ASSERT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.asked[0].id, "a1b2c3d4e5f60718293a4b5c6d7e8f90");
    // The host introduces itself with a 16-digit tag, the same value that the identifier tests pin
    // as the lanTag of their fixed host identifier.
    EXPECT_EQ(p.client->peerHello()->id, "7f26727889d2c6f4");
    EXPECT_EQ(p.host->peerHello()->name, "Test Phone");
    // Neither side has heard a record yet, so neither knows its peer holds the key.
    EXPECT_FALSE(p.host->isAuthenticated());
    EXPECT_FALSE(p.client->isAuthenticated());

    // Proof of the key runs separately in each direction. These two records prove the client's key
    // to the host, but the client has still received nothing, so it stays unauthenticated until
    // the pong below arrives.
    p.client->send(MessageType::ping, {});
    p.client->sendJSON(MessageType::clipboard, std::string("text"));
    p.queue.runUntilIdle();
    ASSERT_EQ(p.h.messages.size(), 2u);
    EXPECT_EQ(p.h.messages[0].first, MessageType::ping);
    EXPECT_TRUE(p.h.messages[0].second.empty());
    // sendJSON encodes the string as a JSON value, so the four letters arrive with their quotes,
    // as six bytes.
    EXPECT_EQ(textOf(p.h.messages[1].second), "\"text\"");
    EXPECT_TRUE(p.host->isAuthenticated());
    EXPECT_FALSE(p.client->isAuthenticated());

    p.host->send(MessageType::pong, bytesOf("x"));
    p.queue.runUntilIdle();
    ASSERT_EQ(p.c.messages.size(), 1u);
    EXPECT_EQ(p.c.messages[0].first, MessageType::pong);
    EXPECT_TRUE(p.client->isAuthenticated());
    EXPECT_FALSE(p.c.closed());
    EXPECT_FALSE(p.h.closed());
}

// A held channel keeps what arrives and hands it on, in order, once
// released; holding again from inside a message stops right behind it.
TEST(SecureChannelSession, heldMessagesWaitAndComeInOrder) {
    ChannelPair p;
    p.startSession();
    p.host->holdMessages(true);
    // Each payload is a single byte holding its own number, which lets the last loop check the
    // order by value.
    for (std::uint8_t n = 1; n <= 3; ++n) p.client->send(MessageType::clipboard, Bytes{n});
    p.queue.runUntilIdle();
    EXPECT_TRUE(p.h.messages.empty());

    // This replaces the recorder's own handler, so it has to append to the list itself. The first
    // message makes the size 1 and holds the channel again, leaving 2 and 3 waiting. After the
    // second release the sizes are 2 and 3, the condition no longer matches, and both come
    // through.
    p.host->setOnMessage([&](MessageType type, Bytes payload) {
        p.h.messages.emplace_back(type, std::move(payload));
        if (p.h.messages.size() == 1) p.host->holdMessages(true);
    });
    p.host->holdMessages(false);
    p.queue.runUntilIdle();
    ASSERT_EQ(p.h.messages.size(), 1u);
    p.host->holdMessages(false);
    p.queue.runUntilIdle();
    ASSERT_EQ(p.h.messages.size(), 3u);
    for (std::uint8_t n = 1; n <= 3; ++n) EXPECT_EQ(p.h.messages[n - 1].second, Bytes{n});
    EXPECT_FALSE(p.h.closed());
}

// Establishment depends on the hellos alone, so two different keys still give established on both
// sides. The mismatch shows when the first record is opened, and the receiver is the side that
// detects it. The loop repeats this with each side as the sender.
TEST(SecureChannelSession, wrongKeyFailsOnTheFirstRecordEitherWay) {
    for (const bool clientSpeaksFirst : {true, false}) {
        ChannelPair p;
        p.startSession(Bytes(32, 1), Bytes(32, 2));
        ASSERT_EQ(p.c.established, 1);
        ASSERT_EQ(p.h.established, 1);
        auto& sender = clientSpeaksFirst ? *p.client : *p.host;
        auto& receiverSeen = clientSpeaksFirst ? p.h : p.c;
        auto& senderSeen = clientSpeaksFirst ? p.c : p.h;
        auto& receiver = clientSpeaksFirst ? *p.host : *p.client;
        sender.send(MessageType::ping, {});
        p.queue.runUntilIdle();
        ASSERT_TRUE(receiverSeen.closed());
        EXPECT_EQ(describe(receiverSeen.error), "couldn't decrypt (wrong pairing key)");
        EXPECT_TRUE(receiverSeen.messages.empty());
        EXPECT_FALSE(receiver.isAuthenticated());
        // The sender learns only that the connection ended.
        ASSERT_TRUE(senderSeen.closed());
        EXPECT_TRUE(closedByPeer(senderSeen.error)) << describe(senderSeen.error);
        EXPECT_FALSE(sender.isAuthenticated());
    }
}

// Session mode needs a stored key, and an empty one counts as missing. Without a key the record
// keys would rest on the ephemeral agreement and the hellos alone, so opening a record would say
// nothing about who the peer is.
TEST(SecureChannelSession, keylessSessionsAreRefusedOnBothSides) {
    {
        // The phone refuses before saying anything.
        ScriptedLink s(Role::client);
        s.startClient(HandshakeMode::session, std::nullopt);
        ASSERT_TRUE(s.seen.closed());
        EXPECT_EQ(describe(s.seen.error), "unexpected handshake");
        EXPECT_TRUE(s.peer.frames.empty());
        ScriptedLink empty(Role::client);
        empty.startClient(HandshakeMode::session, Bytes{});
        EXPECT_TRUE(empty.seen.closed());
        EXPECT_TRUE(empty.peer.frames.empty());
    }
    // An acceptance without a key is valid for pairing, as the accepted 16 KiB case further down
    // shows. It is refused here because the hello asks for session mode.
    for (const auto& decision : {Decision::accept(), Decision::accept(Bytes{})}) {
        // The host treats an acceptance without a key as a refusal.
        ScriptedLink s(Role::host);
        s.startHost(decision);
        s.peer.sendHello(s.peer.hello(HandshakeMode::session));
        s.queue.runUntilIdle();
        ASSERT_TRUE(s.seen.closed());
        EXPECT_EQ(describe(s.seen.error), "the computer doesn't recognize this device");
        EXPECT_TRUE(s.peer.frames.empty());
        EXPECT_TRUE(s.peer.closed);
    }
}

TEST(SecureChannelSession, recordsOfEveryShape) {
    ScriptedLink s(Role::host);
    s.startHost(Decision::accept(sharedKey));
    s.peer.sendHello(s.peer.hello(HandshakeMode::session));
    s.queue.runUntilIdle();
    ASSERT_EQ(s.seen.established, 1);
    // This has to wait until the host's hello has arrived, because the record keys depend on a
    // transcript of both hellos.
    s.peer.derive(sharedKey);

    // Two of these four records reach the handler. The closing ping shows that skipping the middle
    // two neither ends the channel nor disturbs the records after them.
    s.peer.sendRecord(MessageType::requestKeyframe, {});  // type byte only
    s.peer.sendRecord(0x62, bytesOf("from a newer phone"));  // no such type: dropped
    s.peer.sendRecord(MessageType::pairNonce, Bytes(16, 7));  // meaningless in a session: ignored
    s.peer.sendRecord(MessageType::ping, bytesOf("after"));
    s.queue.runUntilIdle();
    ASSERT_EQ(s.seen.messages.size(), 2u);
    EXPECT_EQ(s.seen.messages[0].first, MessageType::requestKeyframe);
    EXPECT_TRUE(s.seen.messages[0].second.empty());
    EXPECT_EQ(s.seen.messages[1].first, MessageType::ping);
    EXPECT_EQ(textOf(s.seen.messages[1].second), "after");
    EXPECT_FALSE(s.seen.closed());

    // A record whose plaintext is empty names no message at all.
    s.peer.connection->sendFrame(s.peer.cipher->seal({}));
    s.queue.runUntilIdle();
    ASSERT_TRUE(s.seen.closed());
    EXPECT_EQ(describe(s.seen.error), "couldn't decrypt (wrong pairing key)");
}

// --- hellos ------------------------------------------------------------------

TEST(SecureChannelHello, hostRefusesBadHellosWithoutAnswering) {
    const auto peerKey = crypto::X25519PrivateKey::generate().publicKey();
    // The JSON is assembled as text so that version and mode can take values the hello type
    // wouldn't produce. The version goes in unquoted, the mode quoted.
    auto helloText = [&](std::string v, std::string mode, const Bytes& ephemeral) {
        return bytesOf(R"({"v":)" + v + R"(,"mode":")" + mode + R"(","id":"p","name":"n","ephemeral":")" +
                       base64Encode(ephemeral) + R"(","nonce":"AAAAAAAAAAAAAAAAAAAAAA=="})");
    };
    // The padding is spaces inserted before the closing brace, so the JSON stays valid and size is
    // the one thing that can cause a refusal. For a hello of n bytes, huge ends up at n +
    // maxHelloSize and justFits at exactly maxHelloSize, which shows that the limit itself is
    // still allowed.
    Bytes huge = helloText("1", "pair", peerKey);
    huge.insert(huge.end() - 1, SecureChannel::maxHelloSize, ' ');
    Bytes justFits = helloText("1", "pair", peerKey);
    justFits.insert(justFits.end() - 1, SecureChannel::maxHelloSize - justFits.size(), ' ');
    struct Case {
        const char* what;
        Bytes frame;
        Decision decision;
        std::string error;  // "" = established
        bool resolverAsked;
    };
    // The resolver column shows how far the host gets. Size, syntax, mode and version are settled
    // before the resolver is asked, while an unusable ephemeral key is found only after the
    // resolver has accepted.
    const Case cases[] = {
        {"version 2", helloText("2", "pair", peerKey), Decision::accept(), "incompatible version 2", false},
        {"not JSON", bytesOf("hello?"), Decision::accept(), "unexpected handshake", false},
        {"empty", {}, Decision::accept(), "unexpected handshake", false},
        {"mode in capitals", helloText("1", "Pair", peerKey), Decision::accept(), "unexpected handshake", false},
        {"over 16 KiB", huge, Decision::accept(), "unexpected handshake", false},
        {"16 KiB", justFits, Decision::accept(), "", true},
        {"rejected", helloText("1", "pair", peerKey), Decision::reject(), "the computer doesn't recognize this device",
         true},
        {"short key", helloText("1", "pair", Bytes(31, 9)), Decision::accept(), "unexpected handshake", true},
        {"zero key", helloText("1", "pair", Bytes(32, 0)), Decision::accept(), "unexpected handshake", true},
    };
    for (const auto& c : cases) {
        ScriptedLink s(Role::host);
        s.startHost(c.decision);
        s.peer.sendHelloBytes(c.frame);
        s.queue.runUntilIdle();
        EXPECT_EQ(s.asked.size(), c.resolverAsked ? 1u : 0u) << c.what;
        if (c.error.empty()) {
            EXPECT_FALSE(s.seen.closed()) << c.what << ": " << describe(s.seen.error);
            // The single frame is the host's own hello, sent once the peer's has been accepted.
            EXPECT_EQ(s.peer.frames.size(), 1u) << c.what;
            continue;
        }
        ASSERT_TRUE(s.seen.closed()) << c.what;
        EXPECT_EQ(describe(s.seen.error), c.error) << c.what;
        EXPECT_TRUE(s.peer.frames.empty()) << c.what;  // no hello, no reason: just the end
        EXPECT_TRUE(s.peer.closed) << c.what;
        EXPECT_EQ(s.seen.established, 0) << c.what;
    }
    ScriptedLink v(Role::host);
    v.startHost();
    v.peer.sendHelloBytes(helloText("2", "pair", peerKey));
    v.queue.runUntilIdle();
    // The table compares descriptions; this checks the typed code and the version number, which a
    // caller can use without parsing text.
    const auto* failure = channelFailure(v.seen.error);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->code, SecureChannel::Failure::Code::versionMismatch);
    EXPECT_EQ(failure->version, 2);
}

// The client insists that the host answers in the mode it asked for, in both directions, and with
// version 1. Otherwise a pairing attempt could continue as a session, or the reverse.
TEST(SecureChannelHello, clientRefusesAHostHelloOfAnotherModeOrVersion) {
    struct Case {
        HandshakeMode clientMode;
        std::int64_t v;
        HandshakeMode hostMode;
        std::string error;
    };
    const Case cases[] = {
        {HandshakeMode::session, 1, HandshakeMode::pair, "unexpected handshake"},
        {HandshakeMode::pair, 1, HandshakeMode::session, "unexpected handshake"},
        {HandshakeMode::pair, 3, HandshakeMode::pair, "incompatible version 3"},
    };
    for (const auto& c : cases) {
        ScriptedLink s(Role::client);
        s.startClient(c.clientMode, sharedKey);
        ASSERT_EQ(s.peer.frames.size(), 1u);  // the phone's hello
        EXPECT_EQ(HandshakeHello::decode(s.peer.frames[0])->mode, c.clientMode);
        auto hello = s.peer.hello(c.hostMode);
        hello.v = c.v;
        s.peer.sendHello(hello);
        s.queue.runUntilIdle();
        ASSERT_TRUE(s.seen.closed());
        EXPECT_EQ(describe(s.seen.error), c.error);
        EXPECT_EQ(s.seen.established, 0);
        // Still just the hello sent at the start: the client closes without telling the host why.
        EXPECT_EQ(s.peer.frames.size(), 1u);
    }
}

// The client has sent its hello and is waiting for the answer when the link goes. The framed
// connection's own failure reaches the close handler, so a lost link can be told apart from a
// refused handshake.
TEST(SecureChannelHello, transportDroppingDuringTheHandshakeReachesOnClose) {
    ScriptedLink s(Role::client);
    s.startClient(HandshakeMode::session, sharedKey);
    s.peer.connection->close();
    s.queue.runUntilIdle();
    ASSERT_TRUE(s.seen.closed());
    EXPECT_TRUE(closedByPeer(s.seen.error)) << describe(s.seen.error);
    EXPECT_EQ(s.seen.established, 0);
    EXPECT_FALSE(s.channel->isAuthenticated());
}

// --- sending and closing -----------------------------------------------------

TEST(SecureChannelLifecycle, sendsBeforeEstablishmentAreDropped) {
    // One send comes before the channel is started and one while the host is still waiting for a
    // hello. Neither reaches the peer, and neither ends the channel.
    ScriptedLink s(Role::host);
    s.channel->send(MessageType::ping, {});
    s.startHost(Decision::accept(sharedKey));
    s.channel->send(MessageType::ping, {});
    s.queue.runUntilIdle();
    EXPECT_TRUE(s.peer.frames.empty());
    EXPECT_FALSE(s.seen.closed());
}

TEST(SecureChannelLifecycle, closeSendsByeAndEndsCleanlyAQuarterSecondLater) {
    ChannelPair p;
    p.startSession();
    // Each call sends its own bye with its own reason, but together they lead to a single close
    // callback.
    p.client->close("ended");
    p.client->close("again");
    p.queue.runUntilIdle();
    ASSERT_EQ(p.h.messages.size(), 2u);
    EXPECT_EQ(p.h.messages[0].first, MessageType::bye);
    EXPECT_EQ(textOf(p.h.messages[0].second), R"({"reason":"ended"})");
    EXPECT_EQ(textOf(p.h.messages[1].second), R"({"reason":"again"})");
    // Still open: a message sent meanwhile still arrives.
    EXPECT_FALSE(p.c.closed());
    p.host->send(MessageType::bye, bytesOf(R"({"reason":"bye"})"));
    // The clock stops at 0.2 s, inside the quarter-second delay, and then moves on to 0.26 s, just
    // past it. The delay gives the bye time to leave and lets the peer's last messages in.
    p.queue.advance(seconds(0.2));
    EXPECT_EQ(p.c.messages.size(), 1u);
    EXPECT_FALSE(p.c.closed());
    p.queue.advance(seconds(0.06));
    EXPECT_EQ(p.c.closes, 1);
    // A null error marks an end this side asked for; the host sees the same event as a connection
    // closed by its peer.
    EXPECT_EQ(p.c.error, nullptr);
    EXPECT_TRUE(p.client->isClosed());
    EXPECT_FALSE(p.client->isEstablished());
    ASSERT_TRUE(p.h.closed());
    EXPECT_TRUE(closedByPeer(p.h.error));
    // Runs well past the delay of the second close call as well, to show that it doesn't report
    // the end again.
    p.queue.advance(seconds(1));
    EXPECT_EQ(p.c.closes, 1);
}

// No record keys exist before establishment, so there is nothing to seal a bye with. The
// quarter-second delay applies all the same: the channel is still open after the queue has run and
// closes when the clock reaches 0.25 s.
TEST(SecureChannelLifecycle, closeBeforeEstablishmentSendsNothing) {
    ScriptedLink s(Role::host);
    s.startHost();
    s.channel->close("handshake timeout");
    s.queue.runUntilIdle();
    EXPECT_FALSE(s.seen.closed());
    s.queue.advance(seconds(0.25));
    EXPECT_EQ(s.seen.closes, 1);
    EXPECT_EQ(s.seen.error, nullptr);
    EXPECT_TRUE(s.peer.frames.empty());
    EXPECT_TRUE(s.peer.closed);
}

// A channel nobody ever proves a key on stays visibly unauthenticated, also
// once its owner gives up on it.
TEST(SecureChannelLifecycle, aSilentPeerNeverAuthenticates) {
    ScriptedLink s(Role::host);
    s.startHost(Decision::accept(sharedKey));
    s.peer.sendHello(s.peer.hello(HandshakeMode::session));
    s.queue.runUntilIdle();
    ASSERT_EQ(s.seen.established, 1);
    EXPECT_TRUE(s.channel->isEstablished());
    EXPECT_FALSE(s.channel->isAuthenticated());
    // Sending is no proof of anything: only a record received from the peer can authenticate it.
    // An owner therefore has to look at isAuthenticated, not isEstablished, before treating the
    // peer as a holder of the key.
    s.channel->sendOnQueue(MessageType::hostInfo, bytesOf("{}"));
    s.queue.advance(seconds(10));
    EXPECT_FALSE(s.channel->isAuthenticated());
    s.channel->close("handshake timeout");
    s.queue.advance(seconds(1));
    EXPECT_TRUE(s.seen.closed());
    EXPECT_FALSE(s.channel->isAuthenticated());
}
