// velclient's texts: every way a run goes on and ends, in the user's terms.

#include "Texts.hpp"

#include "kit/client/VelClient.hpp"
#include "kit/protocol/pairing/PairingStore.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"

#include <gtest/gtest.h>

namespace vel::tool {
namespace {

// The client's own wording for a connection the host closed, taken from the code that makes it
// rather than typed again. The endings table feeds it in as a failure reason at three stages, and
// the expected line differs each time, so the reason alone does not decide the ending; the
// progress does.
const std::string closedByPeer = VelClient::describe(FramedConnection::Failure::closedByPeer());

// Failed, closed and idle expect no progress line at all: those states finish a run, and their
// wording comes from Texts::ending instead.
TEST(VelclientTexts, progressLines) {
    const std::pair<ClientState, std::optional<std::string>> cases[] = {
        {ClientState::connecting(PathKind::lan), "connecting on the local network…"},
        {ClientState::connecting(PathKind::relay), "connecting through the relay…"},
        {ClientState::connected(PathKind::internet), "connected over the internet"},
        {ClientState::awaitingApproval("042137"),
         "pairing code 042137 - check that the host shows the same code, then answer there"},
        {ClientState::failed("x"), std::nullopt},
        {ClientState::closed("x"), std::nullopt},
        {ClientState::idle(), std::nullopt},
    };
    // The comparison is between optionals, so an empty string would not pass for "no line".
    for (const auto& [state, line] : cases) EXPECT_EQ(Texts::progressLine(state), line) << describe(state);
}

// Each row pairs a final state with what the run had seen before it, since the same state reads
// differently at different stages. Status 0 marks a pairing made, a session the host ended or a
// stop by the user; 1 marks a run that did not get what it was for.
TEST(VelclientTexts, endingsSayWhatHappenedAndGiveTheStatus) {
    using P = Texts::Progress;
    // What a run has seen as velclient's run records it: a pairing is never
    // told that it reached the host, only shown the code.
    const P pairing{.pairing = true};
    // Having shown the code is what separates "not paired" from "couldn't reach the host": a
    // failed pairing without `awaiting` reads as a host that was never reached, or as a refusal
    // when the peer closed the connection.
    const P pairAsked{.pairing = true, .awaiting = true};
    // Reached but not connected means the failure fell within the handshake, so a closed
    // connection here reads as a refused phone and not as an ended session.
    const P handshaking{.reached = true};
    const P inSession{.reached = true, .connected = true};
    // The host paired, and the phone's store refused what it gave.
    const P notKept{
        .pairing = true, .awaiting = true, .notKept = PairingStore::Failure::recordTooLarge(70'213).description()};
    // The path must come back inside the commands the texts suggest, so that a user who copies one
    // works on the same store.
    const std::string store = "/home/me/phone";
    struct Case {
        const char* name;
        ClientState state;
        P progress;
        std::string line;
        int status;
    };
    // The first two rows share the state closed("paired"). Only `notKept` differs, and it turns
    // success with status 0 into a failure with status 1, because a pairing the phone could not
    // store is of no use. The size written 70'213 is printed as plain 70213.
    const Case cases[] = {
        // Pairing.
        {"paired", ClientState::closed("paired"), pairAsked,
         "paired; connect with: velclient --store /home/me/phone connect --lan HOST", 0},
        {"not kept", ClientState::closed("paired"), notKept,
         "couldn't keep the pairing: The record is too large to keep (70213 bytes; at most 65536)", 1},
        {"declined", ClientState::failed("Pairing was declined on the computer"), pairAsked,
         "not paired: Pairing was declined on the computer", 1},
        {"expired", ClientState::failed("No one answered the pairing request on the computer within 90 seconds"),
         pairAsked, "not paired: No one answered the pairing request on the computer within 90 seconds", 1},
        {"not saved", ClientState::failed("The computer couldn't save the pairing"), pairAsked,
         "not paired: The computer couldn't save the pairing", 1},
        {"pairing from away", ClientState::failed(closedByPeer), pairing,
         "the host refused to pair: it pairs only with phones on its own network", 1},
        {"stopped pairing", ClientState::idle(), pairAsked, "stopped pairing", 0},
        {"nobody there", ClientState::failed("The computer refused the connection"), pairing,
         "couldn't reach the host: The computer refused the connection", 1},
        // A session.
        {"unknown phone", ClientState::failed(closedByPeer), handshaking,
         "the host refused this phone: they are not paired (any more); pair again with: velclient --store "
         "/home/me/phone pair HOST",
         1},
        {"bad handshake", ClientState::failed("bad hello"), handshaking,
         "the handshake with the host failed: bad hello", 1},
        {"host quit", ClientState::failed(closedByPeer), inSession, "the host ended the session", 0},
        {"host said bye", ClientState::closed("Disconnected from the computer"), inSession,
         "the host ended the session: Disconnected from the computer", 0},
        {"silence", ClientState::failed("The computer stopped answering"), inSession,
         "lost the session: The computer stopped answering", 1},
        {"left", ClientState::idle(), inSession, "left the session", 0},
        {"left early", ClientState::idle(), handshaking, "stopped connecting", 0},
        {"timed out", ClientState::failed("Timed out reaching the computer"), P{},
         "couldn't reach the host: Timed out reaching the computer", 1},
        // The kit's own texts speak of a computer; the host's text is made one line.
        {"kit text", ClientState::failed("The computer stopped answering"), inSession,
         "lost the session: The computer stopped answering", 1},
        {"forged line", ClientState::closed("bye\n[host] paired"), inSession,
         "the host ended the session: bye\\n[host] paired", 0},
    };
    for (const auto& c : cases) {
        const auto ending = Texts::ending(c.state, c.progress, store);
        // The lines below dereference the ending, so a missing one has to stop the test here; the
        // checks after it only record a failure and let the remaining rows run.
        ASSERT_TRUE(ending) << c.name;
        EXPECT_EQ(ending->line, c.line) << c.name;
        EXPECT_EQ(ending->status, c.status) << c.name;
        // Checked on every row, so no ending may name the host's kind of machine.
        EXPECT_EQ(ending->line.find("Mac"), std::string::npos) << c.name;
    }
    // A live connection is not an end, whatever the progress says, so there is no ending to give.
    EXPECT_FALSE(Texts::ending(ClientState::connected(PathKind::lan), inSession, store));
}

TEST(VelclientTexts, noSoundSaysForHowLong) {
    // rfind with position 0 tests for a prefix. It fixes the number of seconds and leaves the
    // advice after the colon free to change.
    EXPECT_EQ(Texts::noSound(5).rfind("no sound from the host in 5 s: ", 0), 0u);
}

}  // namespace
}  // namespace vel::tool
