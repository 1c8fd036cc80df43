/*
 * Drives RelayDialer against a ScriptedRelay, so replies and hang-ups are scripted and time passes
 * only when a test advances the queue. A typical case dials, runs the queue so that the request
 * line goes out, scripts a reply, and compares what the completion recorded with the state of the
 * far end. connect ends in a connection or an error, while isOnline and probe end in an optional
 * bool that is empty when no usable answer came. Completions are counted or collected rather than
 * just awaited, so a second one would fail the test too.
 */
#include "ScriptedRelay.hpp"

#include "kit/reach/RelayDialer.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// calls tells "not completed yet" (0) from "completed twice" (2), which the other two fields
// cannot show. Holding the connection here also keeps it alive after the completion returns.
struct Outcome {
    int calls = 0;
    std::shared_ptr<FramedConnection> connection;
    std::string error;
};

// The closure keeps a reference, so the Outcome has to outlive every run of the queue that may
// still complete the attempt. A null error becomes empty text, which is also the starting value,
// so success has to be read from calls and connection.
RelayDialer::ConnectCompletion record(Outcome& outcome) {
    return [&outcome](std::shared_ptr<FramedConnection> connection, ErrorPtr error) {
        ++outcome.calls;
        outcome.connection = std::move(connection);
        outcome.error = error ? error->description() : "";
    };
}

TEST(RelayDialer, connectAsksForTheRoomAndHandsOverTheConnectionInFrameMode) {
    ScriptedRelay relay;
    Outcome outcome;
    RelayDialer::connect({"relay.test", 7700}, "room1", relay.connector(), record(outcome));
    relay.run();
    ASSERT_EQ(relay.dialled.size(), 1u);
    // The handshake is a line of text, so the link opens unframed; in frame mode the first four
    // reply bytes would be taken for a length.
    EXPECT_FALSE(relay.last().framing);
    EXPECT_EQ(relay.last().sentText(), "CLIENT room1\n");
    EXPECT_EQ(outcome.calls, 0);

    // The reply line and the first frame share one write. Everything after the newline, here 0 0 0
    // 5 and then "hello", already belongs to the frame stream and must survive the switch to frame
    // mode.
    relay.say(relay.last(), "OK\n" + wireFrame("hello"));
    ASSERT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.connection);
    EXPECT_TRUE(outcome.connection->isFramingEnabled());
    std::vector<std::string> frames;
    // The frame arrived before this handler existed, so it has to wait inside the connection until
    // the handler is set and the queue runs again.
    outcome.connection->setOnFrame([&](Bytes payload) { frames.emplace_back(textOf(payload)); });
    relay.run();
    EXPECT_EQ(frames, (std::vector<std::string>{"hello"}));
    // The caller owns it now: closing it reports nothing more to the dialer.
    outcome.connection->close();
    relay.run();
    EXPECT_EQ(outcome.calls, 1);
}

TEST(RelayDialer, connectFailsWithTheRelaysWords) {
    struct Case {
        std::string reply;
        std::string text;
    };
    // "offline" gets a wording of its own, other ERR reasons follow a fixed prefix, and a line
    // that is neither OK nor ERR is quoted whole. The last case has no newline at all: 1100 bytes
    // must end the attempt by their length, or it would go on waiting for a line end.
    for (const auto& c : std::vector<Case>{{"ERR offline\n", "computer is offline"},
                                           {"ERR room full\n", "relay refused: room full"},
                                           {"HELLO THERE\n", "relay refused: HELLO THERE"},
                                           {std::string(1100, 'x'), "relay preamble too long"}}) {
        ScriptedRelay relay;
        Outcome outcome;
        RelayDialer::connect({"relay.test", 7700}, "room1", relay.connector(), record(outcome));
        relay.run();
        relay.say(relay.last(), c.reply);
        EXPECT_EQ(outcome.calls, 1) << c.reply;
        EXPECT_FALSE(outcome.connection);
        EXPECT_EQ(outcome.error, c.text);
        // The caller receives no connection on failure, so the dialer has to close the link
        // itself.
        EXPECT_TRUE(relay.last().peer->isCancelled()) << c.reply;
    }
}

TEST(RelayDialer, connectReportsARelayThatHangsUpOrCannotBeReached) {
    {
        ScriptedRelay relay;
        Outcome outcome;
        RelayDialer::connect({"relay.test", 7700}, "room1", relay.connector(), record(outcome));
        relay.run();
        relay.last().peer->finish();
        // finish() only ends the stream; unlike say() it does not run the queue, so the dialer
        // notices the hang-up here.
        relay.run();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.error, "relay closed the connection");
    }
    {
        ScriptedRelay relay;
        Outcome outcome;
        auto connector = relay.connector();
        RelayDialer::connect({"relay.test", 7700}, "room1",
                             Connector(relay.queue,
                                       [&](const std::string& host, std::uint16_t port, bool framing) {
                                           // Opening through the scripted connector still records
                                           // the link in dialled, so last() is the new one. It is
                                           // refused before the dialer gets hold of the
                                           // connection.
                                           auto c = connector.open(host, port, framing);
                                           relay.last().peer->refuse(
                                               std::make_error_code(std::errc::connection_refused));
                                           return c;
                                       }),
                             record(outcome));
        relay.run();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.error, std::make_error_code(std::errc::connection_refused).message());
    }
}

TEST(RelayDialer, aPortThatNamesNoListenerIsRefusedInsideTheCall) {
    ScriptedRelay relay;
    Outcome outcome;
    RelayDialer::connect({"relay.test", 0}, "room1", relay.connector(), record(outcome));
    // The queue has not run yet: the completion came before connect returned. Callers must be
    // ready for that, with whatever the completion uses already in place.
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, "relay refused: bad port");
    EXPECT_TRUE(relay.dialled.empty());

    std::vector<std::optional<bool>> answers;
    RelayDialer::isOnline({"relay.test", 0}, "room1", 5, relay.connector(),
                          [&](std::optional<bool> a) { answers.push_back(a); });
    RelayDialer::probe({"relay.test", 0}, 7701, 5, relay.connector(),
                       [&](std::optional<bool> a) { answers.push_back(a); });
    EXPECT_EQ(answers, (std::vector<std::optional<bool>>{std::nullopt, std::nullopt}));
}

TEST(RelayDialer, aCancelledConnectClosesItsConnectionAndCompletesNever) {
    ScriptedRelay relay;
    Outcome outcome;
    auto attempt = RelayDialer::connect({"relay.test", 7700}, "room1", relay.connector(), record(outcome));
    relay.run();
    attempt.cancel();
    relay.run();
    EXPECT_TRUE(relay.last().peer->isCancelled());
    EXPECT_EQ(outcome.calls, 0);
    // dialled holds only a weak pointer, so expiry proves that neither the attempt nor a handler
    // still owns the connection. The handle in attempt is still in scope and must not own it
    // either.
    EXPECT_TRUE(relay.last().connection.expired());
}

TEST(RelayDialer, questionsMapTheirOneReplyLine) {
    struct Case {
        bool status;  // else a probe
        std::string reply;
        std::optional<bool> answer;
    };
    // A reply that fits the other question counts as no answer, not as false. Blanks and a
    // carriage return around the word are ignored.
    for (const auto& c : std::vector<Case>{{true, "ONLINE\n", true},
                                           {true, "OFFLINE\n", false},
                                           {true, "REACHABLE\n", std::nullopt},
                                           {true, " ONLINE \r\n", true},
                                           {false, "REACHABLE\n", true},
                                           {false, "UNREACHABLE\n", false},
                                           {false, "ONLINE\n", std::nullopt}}) {
        ScriptedRelay relay;
        std::vector<std::optional<bool>> answers;
        auto done = [&](std::optional<bool> a) { answers.push_back(a); };
        if (c.status) {
            RelayDialer::isOnline({"relay.test", 7700}, "room9", 5, relay.connector(), done);
        } else {
            RelayDialer::probe({"relay.test", 7700}, 7701, 5, relay.connector(), done);
        }
        relay.run();
        EXPECT_EQ(relay.last().sentText(), c.status ? "STATUS room9\n" : "PROBE 7701\n");
        relay.say(relay.last(), c.reply);
        EXPECT_EQ(answers, (std::vector<std::optional<bool>>{c.answer})) << c.reply;
        EXPECT_TRUE(relay.last().peer->isCancelled());
        // Ten seconds is past the five-second time-out, which must not add a second answer after
        // the reply.
        relay.queue.advance(10s);
        EXPECT_EQ(answers.size(), 1u);
    }
}

TEST(RelayDialer, aQuestionWithoutAnswerEndsEmptyAtItsTimeout) {
    ScriptedRelay relay;
    std::vector<std::optional<bool>> answers;
    RelayDialer::isOnline({"relay.test", 7700}, "room9", 3, relay.connector(),
                          [&](std::optional<bool> a) { answers.push_back(a); });
    relay.run();
    // At 2999 ms the question is still open; the next millisecond ends it. Running the queue
    // before this took no virtual time.
    relay.queue.advance(3s - 1ms);
    EXPECT_TRUE(answers.empty());
    relay.queue.advance(1ms);
    EXPECT_EQ(answers, (std::vector<std::optional<bool>>{std::nullopt}));
    EXPECT_TRUE(relay.last().peer->isCancelled());
    // A reply after the time-out is not read.
    relay.say(relay.last(), "ONLINE\n");
    EXPECT_EQ(answers.size(), 1u);

    // A relay that hangs up answers nothing either.
    ScriptedRelay other;
    RelayDialer::probe({"relay.test", 7700}, 80, 3, other.connector(),
                       [&](std::optional<bool> a) { answers.push_back(a); });
    other.run();
    other.last().peer->finish();
    other.run();
    // The first empty answer is from the time-out above, the second from the hang-up. The clock of
    // other never advanced, so its own time-out cannot have supplied it.
    EXPECT_EQ(answers, (std::vector<std::optional<bool>>{std::nullopt, std::nullopt}));
}

}  // namespace
