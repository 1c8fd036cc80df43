/*
 * Runs VelClient against the fixture's simulated hosts, relays and clock, from dialling to the end
 * of a session. Each test picks how the far end answers, connects, and moves time on by hand,
 * which sets off time-outs, pings and silence checks at exact moments. The fixture collects state
 * changes as text in f.states, and what the far end received can be read from f.host(). Many tests
 * let more time pass after the last expected state and check the number of states again, to show
 * that no leftover timer or late callback adds another.
 */
#include "ClientFixture.hpp"

#include <asio/error.hpp>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

TEST(VelClientConnect, aDirectSessionSaysHelloWithTheRoutesPath) {
    ClientFixture f;
    auto info = ClientFixture::info();
    info.path = PathKind::relay;  // the route decides
    f.client->connect(f.pairedHost(), ClientRoute::direct(NetworkEndpoint::hostPort("192.168.1.20", 7701)), info);
    f.run();
    EXPECT_EQ(f.states, (std::vector<std::string>{"connecting(lan)", "connected(lan)"}));
    EXPECT_EQ(f.reached, 1);
    ASSERT_EQ(f.host().types(), (std::vector<MessageType>{MessageType::clientHello}));
    auto sent = f.host().lastJSON<ClientInfo>(MessageType::clientHello);
    EXPECT_EQ(sent.path, PathKind::lan);
    // With the one replaced field put back, the comparison shows that everything else in the info
    // went out unchanged.
    sent.path = PathKind::relay;
    EXPECT_EQ(sent, info);
    EXPECT_EQ(f.host().channel->peerHello()->id, phoneIdentity.deviceID);
}

TEST(VelClientConnect, aDirectRouteOverAFarLinkCountsAsInternet) {
    ClientFixture f;
    // The route is still a direct one. Only the link differs, and both the reported state and the
    // hello follow it.
    f.farLink = true;
    f.connectDirect();
    EXPECT_EQ(f.states.back(), "connected(internet)");
    EXPECT_EQ(f.host().lastJSON<ClientInfo>(MessageType::clientHello).path, PathKind::internet);
}

TEST(VelClientConnect, internetAndRelayRoutes) {
    {
        ClientFixture f;
        f.connect(ClientRoute::internet(NetworkEndpoint::hostPort("203.0.113.7", 7701)));
        EXPECT_EQ(f.states, (std::vector<std::string>{"connecting(internet)", "connected(internet)"}));
        EXPECT_EQ(f.host().dialledHost, "203.0.113.7");
    }
    {
        ClientFixture f;
        f.answer = ClientFixture::Answer::relayHost;
        f.connect(ClientRoute::relay({"relay.test", 7700}));
        EXPECT_EQ(f.states, (std::vector<std::string>{"connecting(relay)", "connected(relay)"}));
        EXPECT_EQ(f.host().dialledHost, "relay.test");
        // The relay's opening line names a room derived from the host's ID, which is how the two
        // sides meet.
        EXPECT_EQ(f.host().relayLine, "CLIENT " + VelCrypto::roomID(f.hostID));
        EXPECT_EQ(f.host().lastJSON<ClientInfo>(MessageType::clientHello).path, PathKind::relay);
        EXPECT_EQ(f.reached, 1);
    }
}

TEST(VelClientConnect, aRelayThatRefusesShowsItsOwnWords) {
    {
        ClientFixture f;
        f.answer = ClientFixture::Answer::relayRefuse;
        f.connect(ClientRoute::relay({"relay.test", 7700}));
        EXPECT_EQ(f.states, (std::vector<std::string>{"connecting(relay)", "failed(computer is offline)"}));
        // This passes the 12 second limit for relays, so a time-out still running would add a
        // second failure.
        f.advance(20s);
        EXPECT_EQ(f.states.size(), 2u);
    }
    {
        ClientFixture f;
        // Port 0 is turned down before anything is dialled, which is why no host appears, yet the
        // states run through connecting as for other failures.
        f.connect(ClientRoute::relay({"relay.test", 0}));
        EXPECT_EQ(f.states, (std::vector<std::string>{"connecting(relay)", "failed(relay refused: bad port)"}));
        EXPECT_TRUE(f.hosts.empty());
    }
}

TEST(VelClientConnect, timesOutAfterSixSecondsDirectAndTwelveOtherwise) {
    struct Case {
        ClientFixture::Answer answer;
        ClientRoute route;
        Duration limit;
    };
    const Case cases[] = {
        {ClientFixture::Answer::silent, ClientRoute::direct(NetworkEndpoint::hostPort("192.168.1.99", 7701)), 6s},
        {ClientFixture::Answer::silent, ClientRoute::internet(NetworkEndpoint::hostPort("203.0.113.9", 7701)), 12s},
        {ClientFixture::Answer::silent, ClientRoute::relay({"relay.test", 7700}), 12s},
        // The relay takes the connection and never says a word.
        {ClientFixture::Answer::relaySilent, ClientRoute::relay({"relay.test", 7700}), 12s},
    };
    for (const auto& c : cases) {
        ClientFixture f;
        f.answer = c.answer;
        f.connect(c.route);
        // One millisecond short of the limit there is only the connecting state, and the next
        // millisecond brings the failure, so the limit is exact. The further minute shows that it
        // is reported once.
        f.advance(c.limit - 1ms);
        EXPECT_EQ(f.states.size(), 1u) << f.states.back();
        f.advance(1ms);
        EXPECT_EQ(f.states.back(), "failed(Timed out reaching the computer)");
        f.advance(60s);
        EXPECT_EQ(f.states.size(), 2u);
        // Whatever was dialled is let go, the silent relay's line included.
        for (const auto& peer : f.silentPeers) EXPECT_TRUE(peer->isCancelled());
        for (const auto& host : f.hosts) EXPECT_TRUE(host->clientPeer->isCancelled());
    }
}

TEST(VelClientConnect, anEstablishedSessionIsNotTouchedByTheTimeOut) {
    ClientFixture f;
    f.connectDirect();
    // Four steps of two seconds reach 8 s, past the 6 s allowed for a direct connect. The pongs
    // keep the host from looking silent meanwhile.
    for (int i = 0; i < 4; ++i) {
        f.advance(2s);
        f.hostSends(MessageType::pong, ByteWriter().u64(f.nowMicros()).take());
    }
    EXPECT_EQ(f.states, (std::vector<std::string>{"connecting(lan)", "connected(lan)"}));
}

TEST(VelClientConnect, aSecondConnectAbandonsTheFirstAttempt) {
    ClientFixture f;
    f.answer = ClientFixture::Answer::silent;
    f.connectDirect();
    f.advance(3s);
    f.answer = ClientFixture::Answer::host;
    f.connectDirect();
    // The abandoned attempt reports neither a failure nor idle; the new connecting state simply
    // follows the old one.
    EXPECT_EQ(f.states, (std::vector<std::string>{"connecting(lan)", "connecting(lan)", "connected(lan)"}));
    // The first attempt's time-out and its connection's end change nothing.
    f.silentPeers[0]->completeStart();
    // Seven seconds after the first attempt its 6 s limit has passed, while the second attempt is
    // only four seconds old. A time-out not tied to its own attempt would end the live session
    // here.
    f.advance(4s);
    f.hostSends(MessageType::pong, ByteWriter().u64(f.nowMicros()).take());
    EXPECT_EQ(f.states.size(), 3u);
    EXPECT_TRUE(f.silentPeers[0]->isCancelled());
}

TEST(VelClientConnect, pingsFromHalfASecondThenEveryTwoAndReportsRoundTrips) {
    ClientFixture f;
    f.connectDirect();
    const auto start = f.nowMicros();
    f.advance(500ms - 1ms);
    EXPECT_TRUE(f.host().payloads(MessageType::ping).empty());
    f.advance(1ms);
    auto pings = f.host().payloads(MessageType::ping);
    ASSERT_EQ(pings.size(), 1u);
    ASSERT_EQ(pings[0].size(), 8u);
    // The payload is the sending time in microseconds as eight bytes. The host echoes it, so the
    // client can work out the round trip without remembering its pings.
    EXPECT_EQ(ByteReader(pings[0]).u64(), start + 500'000);
    // The time is now 4.5 s, so pings have gone out at 0.5, 2.5 and 4.5 s.
    f.advance(4s);
    EXPECT_EQ(f.host().payloads(MessageType::ping).size(), 3u);

    // The round trip is the present time less the echoed one, in milliseconds: 23000 microseconds
    // give 23.0. A stamp one microsecond ahead makes the unsigned difference 2^64 - 1, so a huge
    // value is reported and the session goes on.
    f.hostSends(MessageType::pong, ByteWriter().u64(f.nowMicros() - 23'000).take());
    f.hostSends(MessageType::pong, Bytes(7, 0));  // too short: ignored
    f.hostSends(MessageType::pong, ByteWriter().u64(f.nowMicros() + 1).take());  // wraps, never throws
    ASSERT_EQ(f.roundTrips.size(), 2u);
    EXPECT_DOUBLE_EQ(f.roundTrips[0], 23.0);
    EXPECT_DOUBLE_EQ(f.roundTrips[1], 18446744073709551615.0 / 1000.0);
}

TEST(VelClientConnect, aSilentHostFailsAtTheFirstTickPastTheLimit) {
    ClientFixture f;
    f.connectDirect();
    // Ticks at 0.5, 2.5, … s; the one at 10.5 s finds 10.5 s of silence.
    f.advance(10500ms - 1ms);
    EXPECT_EQ(f.states.back(), "connected(lan)");
    f.advance(1ms);
    EXPECT_EQ(f.states.back(), "failed(The computer stopped answering)");
    f.advance(1s);
    EXPECT_EQ(f.states.size(), 3u);
    // Keys held on the host are let go before the bye.
    const auto types = f.host().types();
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[types.size() - 2], MessageType::input);
    EXPECT_EQ(f.host().payloads(MessageType::input).back(), Bytes{0x06});
    EXPECT_EQ(types.back(), MessageType::bye);
    // The host is told a short reason of its own, not the sentence shown to the user.
    EXPECT_EQ(f.host().byeReasons(), (std::vector<std::string>{"no answer"}));
}

TEST(VelClientConnect, anyMessageKeepsTheSessionAliveAndTheLimitIsSettable) {
    ClientFixture f;
    f.connectDirect();
    f.advance(8s);
    // Being heard at 8 s restarts the count of silence. Without it the tick at 10.5 s would end
    // the session; with it the last tick before 18 s, at 16.5 s, finds only 8.5 s of silence.
    f.hostSends(MessageType::requestKeyframe, {});  // meaningless here, but heard
    f.advance(10s);
    EXPECT_EQ(f.states.back(), "connected(lan)");
    f.client->setSilenceLimit(3);
    f.advance(2s);
    EXPECT_EQ(f.states.back(), "failed(The computer stopped answering)");
}

TEST(VelClientConnect, theHostsByeClosesWithItsReason) {
    // A bye whose payload cannot be read still closes the session, with a general text in place of
    // the host's reason.
    for (const auto& [payload, state] : std::vector<std::pair<std::string, std::string>>{
             {R"({"reason":"Disconnected from the computer"})", "closed(Disconnected from the computer)"},
             {"not json", "closed(The computer ended the session)"}}) {
        ClientFixture f;
        f.connectDirect();
        f.hostSends(MessageType::bye, bytesOf(payload));
        EXPECT_EQ(f.states.back(), state);
        // The channel failing after the bye must not turn the closed state into a failed one.
        f.host().channel->fail(nullptr);
        f.advance(20s);
        EXPECT_EQ(f.states.size(), 3u) << f.states.back();
        // One ping may have gone out before the end. If pinging had continued, 20 s would have
        // brought about ten.
        EXPECT_TRUE(f.host().payloads(MessageType::ping).size() <= 1u);
    }
}

TEST(VelClientConnect, aConnectionThatEndsUnaskedFails) {
    ClientFixture f;
    f.connectDirect();
    // No bye comes first, so this end counts as a failure, not as closed.
    f.host().connection->close();
    f.run();
    EXPECT_EQ(f.states.back(), "failed(connection closed)");
    f.advance(30s);
    EXPECT_EQ(f.states.size(), 3u);
}

TEST(VelClientConnect, disconnectEndsWhatRunsAndNothingElse) {
    {
        // With nothing running, the goodbye is over at once.
        ClientFixture f;
        bool gone = false;
        // The callback has to run even with no session to end, or a caller waiting for it would
        // hang. No state is reported, since the client was idle already.
        f.client->disconnect(true, [&] { gone = true; });
        f.run();
        EXPECT_TRUE(gone);
        EXPECT_TRUE(f.states.empty());
        EXPECT_EQ(f.client->state(), ClientState::idle());
    }
    // The flag changes only the reason sent to the host: true gives ended, false gives
    // disconnected.
    for (const bool ended : {true, false}) {
        ClientFixture f;
        f.connectDirect();
        bool gone = false;
        f.client->disconnect(ended, [&] { gone = true; });
        f.run();
        // Idle is reported straight away, while the callback waits until the connection has
        // closed. Code that must not cut off the bye, such as a shutdown, has to wait for the
        // callback and not for the state.
        EXPECT_EQ(f.states.back(), "idle");
        // The bye has its quarter second before the connection closes; only
        // then is the goodbye over.
        EXPECT_FALSE(gone);
        f.advance(1s);
        f.run();
        EXPECT_TRUE(gone);
        EXPECT_EQ(f.host().payloads(MessageType::input).back(), Bytes{0x06});
        EXPECT_EQ(f.host().byeReasons(), (std::vector<std::string>{ended ? "ended" : "disconnected"}));
        // The delayed close happens exactly once.
        EXPECT_EQ(f.host().closes, 1);
        EXPECT_EQ(f.states.size(), 3u);
    }
    {
        // A relay dial under way can be called off too.
        ClientFixture f;
        f.answer = ClientFixture::Answer::relaySilent;
        f.connect(ClientRoute::relay({"relay.test", 7700}));
        f.client->disconnect(false);
        f.run();
        EXPECT_EQ(f.states.back(), "idle");
        EXPECT_TRUE(f.host().hostPeer->isCancelled() || f.host().clientPeer->isCancelled());
        // This goes beyond the relay's 12 s limit, so a time-out that survived the disconnect
        // would show up as a failure after idle.
        f.advance(20s);
        EXPECT_EQ(f.states.size(), 2u);
    }
}

TEST(VelClientConnect, aReleasedClientLetsItsSessionGo) {
    ClientFixture f;
    f.connectDirect();
    // Destroying the client closes the connection without reporting a state, so the count stays at
    // connecting and connected. The 30 s after it would expose a timer that still used the
    // destroyed client.
    f.client.reset();
    f.advance(30s);
    EXPECT_EQ(f.host().closes, 1);
    EXPECT_EQ(f.states.size(), 2u);
}

TEST(VelClientConnect, errorTextsGoByWhatTheErrorMeans) {
    struct Case {
        std::error_code code;
        std::string text;
    };
    // The same meaning can arrive under different error categories, and equal numbers in two
    // categories can mean different things, so the text has to follow the meaning and not the bare
    // number. A code with no text of its own, such as ENETUNREACH here, falls back to the system's
    // message.
    const Case cases[] = {
        {std::make_error_code(std::errc::timed_out), "Timed out reaching the computer"},
        {std::error_code(ETIMEDOUT, std::system_category()), "Timed out reaching the computer"},
        {std::error_code(ECONNREFUSED, std::system_category()), "The computer refused the connection"},
        {asio::error::connection_refused, "The computer refused the connection"},
        {asio::error::timed_out, "Timed out reaching the computer"},
        {asio::error::host_not_found, "Couldn't find that address"},
        {asio::error::service_not_found, "Couldn't find that address"},
        {std::error_code(ENETUNREACH, std::system_category()),
         std::error_code(ENETUNREACH, std::system_category()).message()},
    };
    for (const auto& c : cases) EXPECT_EQ(VelClient::describe(NetworkError(c.code)), c.text) << c.code.message();
    // Failures of the secure channel and of the framing have texts of their own, and the frame
    // size is written in plain digits.
    EXPECT_EQ(VelClient::describe(SecureChannel::Failure::decryptFailed()), "couldn't decrypt (wrong pairing key)");
    EXPECT_EQ(VelClient::describe(FramedConnection::Failure::frameTooLarge(9'000'000)),
              "frame too large (9000000 bytes)");
}

TEST(VelClientConnect, aWrongKeyEndsInAFailure) {
    ClientFixture f;
    auto host = f.pairedHost();
    // The length is the usual 32 bytes and only the content differs from the paired key, so the
    // failure comes from the handshake and not from a malformed secret.
    host.secret = Bytes(32, 0x99);
    f.client->connect(host, ClientRoute::direct(NetworkEndpoint::hostPort("192.168.1.20", 7701)), ClientFixture::info());
    f.run();
    f.advance(1s);
    EXPECT_EQ(f.states.front(), "connecting(lan)");
    // Finding the prefix at position 0 means the text starts with it. The rest is left open, as
    // only the kind of end matters here.
    EXPECT_EQ(f.states.back().rfind("failed(", 0), 0u) << f.states.back();
    // No message may reach the host under a wrong key, not even the hello.
    EXPECT_TRUE(f.host().messages.empty());
}

}  // namespace
