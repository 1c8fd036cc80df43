/*
 * Follows a pairing from the first dial to its end: accepted, declined, mismatched, timed out, cut
 * off or replaced by a new one. Each test starts pair(), runs the queued work until the client
 * shows the code, and then lets the host answer or hang up. The recorded states, paired hosts and
 * bye reasons show the outcome. A pairing reports one final state, and tests that go on after it
 * check that closing the connection adds no other.
 */
#include "ClientFixture.hpp"

#include "kit/protocol/messages/PairingResult.hpp"

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// The identifier is a parameter so that a test can have the host answer under another name than
// the one in its hello.
PairingResult accepted(const std::string& hostID) {
    return {.accepted = true,
            .hostID = hostID,
            .hostName = "Desk",
            .secret = Bytes(32, 0x33),
            .relay = RelayEndpoint{"relay.example", 7700},
            .publicAddress = "203.0.113.7:7701"};
}

TEST(VelClientPairing, showsTheCodeOnceBothNoncesAreInThenKeepsTheAcceptedHost) {
    ClientFixture f;
    f.client->pair(NetworkEndpoint::hostPort("192.168.1.20", 7701));
    f.run();
    ASSERT_EQ(f.hosts.size(), 1u);
    EXPECT_EQ(f.host().dialledHost, "192.168.1.20");
    EXPECT_EQ(f.host().dialledPort, 7701);
    const auto code = f.host().channel->pairingCode();
    ASSERT_TRUE(code.has_value());
    // The code is read from the host's end of the channel, so this shows that both sides arrived
    // at the same one.
    EXPECT_EQ(f.states, (std::vector<std::string>{"connecting(lan)", "awaitingApproval(" + *code + ")"}));
    EXPECT_EQ(f.reached, 0);

    // Anything but the answer and a bye is ignored while the user decides.
    f.hostSendsJSON(MessageType::hostInfo, HostInfo{.hostName = "Desk"});
    EXPECT_EQ(f.states.size(), 2u);

    // Taken before the answer is sent, so that pairedAt can be held between two readings of the
    // clock.
    const auto before = currentDate();
    f.hostSendsJSON(MessageType::pairingResult, accepted(f.hostID));
    ASSERT_EQ(f.paired.size(), 1u);
    const auto& host = f.paired[0];
    EXPECT_EQ(host.hostID, f.hostID);
    EXPECT_EQ(host.hostName, "Desk");
    EXPECT_EQ(host.secret, Bytes(32, 0x33));
    EXPECT_EQ(host.relay, (RelayEndpoint{"relay.example", 7700}));
    EXPECT_EQ(host.publicAddress, "203.0.113.7:7701");
    // The answer carries none of these, so they must stay empty and not be filled in from the
    // dialled address.
    EXPECT_FALSE(host.manualAddress || host.macAddresses || host.lanAddress || host.away || host.awayRoute);
    EXPECT_GE(host.pairedAt, before);
    EXPECT_LE(host.pairedAt, currentDate());
    EXPECT_EQ(f.states.back(), "closed(paired)");

    // The close that follows reports nothing more.
    f.advance(1s);
    // Connecting, awaiting approval, closed: three states and no fourth.
    EXPECT_EQ(f.states.size(), 3u);
    EXPECT_EQ(f.host().byeReasons(), (std::vector<std::string>{"paired"}));
    EXPECT_EQ(f.host().closes, 1);
    EXPECT_EQ(f.client->state(), ClientState::closed("paired"));
}

TEST(VelClientPairing, aDeclineShowsTheHostsReasonOrOurOwn) {
    struct Case {
        std::optional<std::string> reason;
        std::string state;
    };
    // Without a reason from the host the client uses its own sentence; otherwise the host's text
    // is shown as it is.
    for (const auto& c : {Case{std::nullopt, "failed(The computer declined pairing)"},
                          Case{"Couldn't save the pairing", "failed(Couldn't save the pairing)"}}) {
        ClientFixture f;
        f.client->pair(NetworkEndpoint::hostPort("192.168.1.20", 7701));
        f.run();
        f.hostSendsJSON(MessageType::pairingResult, PairingResult{.accepted = false, .reason = c.reason});
        EXPECT_EQ(f.states.back(), c.state);
        f.advance(1s);
        EXPECT_EQ(f.states.size(), 3u);
        EXPECT_TRUE(f.paired.empty());
        // The bye says "declined" in both cases; the host's wording is for the user and isn't sent
        // back.
        EXPECT_EQ(f.host().byeReasons(), (std::vector<std::string>{"declined"}));
    }
}

TEST(VelClientPairing, refusesAnAnswerThatNamesAnotherHostThanItsHello) {
    ClientFixture f;
    f.client->pair(NetworkEndpoint::hostPort("192.168.1.20", 7701));
    f.run();
    // The answer is well formed and accepted, but its identifier differs from the one in the
    // hello. Nothing may be stored then, as the secret would be filed under the wrong host.
    f.hostSendsJSON(MessageType::pairingResult, accepted("ffeeddccbbaa99887766554433221100"));
    EXPECT_TRUE(f.paired.empty());
    EXPECT_EQ(f.states.back(), "failed(The computer's answer didn't match its identity)");
    f.advance(1s);
    EXPECT_EQ(f.states.size(), 3u);
    EXPECT_EQ(f.host().byeReasons(), (std::vector<std::string>{"declined"}));
}

TEST(VelClientPairing, dropsAnAnswerThatDoesNotDecodeAndHonoursTheHostsBye) {
    ClientFixture f;
    f.client->pair(NetworkEndpoint::hostPort("192.168.1.20", 7701));
    f.run();
    // The field must be a boolean; the number 1 is not taken for true, and the client goes on
    // waiting.
    f.hostSends(MessageType::pairingResult, bytesOf("{\"accepted\":1}"));
    EXPECT_EQ(f.states.size(), 2u);
    f.hostSendsJSON(MessageType::bye, ByeInfo{"Pairing timed out"});
    EXPECT_EQ(f.states.back(), "closed(Pairing timed out)");
    // The host hangs up after its bye: the state stays.
    f.host().channel->fail(nullptr);
    f.run();
    EXPECT_EQ(f.states.size(), 3u);
}

TEST(VelClientPairing, aHostThatHangsUpMidwayFailsThePairing) {
    ClientFixture f;
    f.client->pair(NetworkEndpoint::hostPort("192.168.1.20", 7701));
    f.run();
    // The connection ends without a bye, so the pairing counts as failed and not as closed.
    f.host().connection->close();
    f.run();
    EXPECT_EQ(f.states.back(), "failed(connection closed)");
}

TEST(VelClientPairing, aNewPairingAbandonsTheOldOne) {
    ClientFixture f;
    f.client->pair(NetworkEndpoint::hostPort("192.168.1.20", 7701));
    f.run();
    // Replaces the pairing that still waits for approval, without a disconnect by the caller.
    f.client->pair(NetworkEndpoint::hostPort("192.168.1.21", 7701));
    f.run();
    ASSERT_EQ(f.hosts.size(), 2u);
    // The first host's late answer changes nothing.
    f.hosts[0]->channel->sendOnQueue(MessageType::pairingResult, VelJSON::encode(accepted(f.hostID)));
    f.advance(1s);
    EXPECT_TRUE(f.paired.empty());
    const auto code = f.hosts[1]->channel->pairingCode();
    // If there is no code, "?" makes the comparison fail with a readable message instead of
    // reading an empty optional.
    EXPECT_EQ(f.states.back(), "awaitingApproval(" + code.value_or("?") + ")");
    // The abandoned host is told, so it needn't wait for its own timeout.
    EXPECT_EQ(f.hosts[0]->byeReasons(), (std::vector<std::string>{"disconnected"}));
}

}  // namespace
