/*
 * Carries out the asking side of the relay's line protocol over connections opened by the
 * connector. `connect` sends one request line, reads one reply and, on success, switches the
 * connection to frames and gives it away. `isOnline` and `probe` share `ask`, which turns a
 * one-line reply into yes, no or none and closes the connection. Both paths keep their progress in
 * a shared state object held by the connection's handlers, whose `finished` flag lets the first
 * outcome win over later replies, closes or timeouts.
 */
#include "kit/reach/RelayDialer.hpp"

#include "kit/reach/RelayLine.hpp"

#include <cmath>

namespace vel {

RelayDialer::Failure RelayDialer::Failure::refused(std::string reason) {
    // Built before `reason` is moved from in the next statement. A reason "full" reads "relay
    // refused: full", while `reason` itself keeps the bare word for callers to compare.
    const auto description = reason == "offline" ? std::string("computer is offline") : "relay refused: " + reason;
    return Failure(Code::refused, std::move(reason), description);
}

RelayDialer::Failure RelayDialer::Failure::closed() {
    return Failure(Code::closed, {}, "relay closed the connection");
}

// --- connect -------------------------------------------------------------------

struct RelayDialer::Attempt::State {
    std::shared_ptr<FramedConnection> connection;
    ConnectCompletion completion;
    bool finished = false;

    // The connection's handlers hold this state and the state holds the
    // connection, so an attempt lives until it finishes, closes or is
    // cancelled, and no longer.
    void finish(std::shared_ptr<FramedConnection> handedOver, ErrorPtr error) {
        if (finished) return;
        finished = true;
        // Letting go of the connection breaks the ownership cycle with its handlers.
        connection.reset();
        // Moved out and cleared before the call, so whatever the completion captured is released
        // once it has run.
        auto done = std::move(completion);
        completion = nullptr;
        if (done) done(std::move(handedOver), std::move(error));
    }
};

void RelayDialer::Attempt::cancel() {
    // After a finish this does nothing, so a connection already handed over is not closed under
    // its new owner.
    if (!state_ || state_->finished) return;
    // Set before the close below, whose handler calls `finish` and must find the attempt already
    // over.
    state_->finished = true;
    state_->completion = nullptr;
    if (auto connection = std::move(state_->connection)) connection->close();
}

RelayDialer::Attempt RelayDialer::connect(const RelayEndpoint& relay, const std::string& room,
                                          const Connector& connector, ConnectCompletion completion) {
    auto state = std::make_shared<Attempt::State>();
    // Answered before any connection exists. The state is marked finished first, so `cancel` on
    // the returned attempt has no effect.
    if (!Connector::isUsablePort(relay.port)) {
        state->finished = true;
        completion(nullptr, makeError(Failure::refused("bad port")));
        return Attempt(state);
    }
    state->completion = std::move(completion);
    auto connection = connector.open(relay.host, relay.port, false);
    state->connection = connection;
    // Handlers reach the connection through this weak pointer; `state->connection` is the owning
    // reference, and resetting it ends the attempt's hold.
    std::weak_ptr<FramedConnection> weak = connection;

    connection->setOnClose([state](ErrorPtr error) {
        // The relay hanging up before it answered is the relay closing the
        // connection, whether or not the stream ended cleanly.
        const auto* framing = errorAs<FramedConnection::Failure>(error);
        if (!error || (framing && framing->code == FramedConnection::Failure::Code::closedByPeer)) {
            error = makeError(Failure::closed());
        }
        // Other errors, such as the refusal built further down, pass through unchanged.
        state->finish(nullptr, std::move(error));
    });
    connection->setOnReady([state, weak, line = std::string(RelayLine::client) + room] {
        auto connection = weak.lock();
        if (!connection) return;
        connection->sendLine(line);
        connection->readLine([state, weak](std::string reply) {
            auto connection = weak.lock();
            // A reply can still arrive after `cancel`; it must not revive the attempt.
            if (!connection || state->finished) return;
            if (reply == RelayLine::ok) {
                // Both handlers go before the hand-over: the new owner may install its own inside
                // the completion, and clearing afterwards would wipe them. Framing is on by then
                // too, so the caller never sees a connection in line mode.
                connection->setOnReady(nullptr);
                connection->setOnClose(nullptr);
                connection->enableFraming();
                state->finish(connection, nullptr);
                return;
            }
            // "ERR offline" gives the reason "offline"; a line without the error prefix, say
            // "HELLO", becomes the reason as a whole.
            auto reason = RelayLine::argument(reply, RelayLine::err).value_or(reply);
            // The close reaches the close handler, which reports the refusal.
            connection->close(makeError(Failure::refused(std::move(reason))));
        });
    });
    // Started last, with both handlers in place, so that an early close or ready event is not
    // missed.
    connection->start();
    return Attempt(state);
}

// --- one-line questions ---------------------------------------------------------

namespace {

// One pending question, ended by a reply, a close or the timer, whichever comes first. The
// handlers and the timer share ownership of it, so it outlives the call to `ask`.
struct Question {
    std::shared_ptr<FramedConnection> connection;
    RelayDialer::AnswerCompletion completion;
    TimerHandle timer;
    bool finished = false;

    void finish(std::optional<bool> answer) {
        if (finished) return;
        finished = true;
        timer.cancel();
        if (auto c = std::move(connection)) {
            // The close handler is removed first, so this close does not come back into `finish`.
            c->setOnClose(nullptr);
            c->close();
        }
        auto done = std::move(completion);
        completion = nullptr;
        if (done) done(answer);
    }
};

// Sends `line` and compares the reply with `yes` and `no` as whole lines; anything else gives
// none, so an unknown answer is not mistaken for a no.
void ask(const RelayEndpoint& relay, std::string line, std::string_view yes, std::string_view no, double timeout,
         const Connector& connector, RelayDialer::AnswerCompletion completion) {
    if (!Connector::isUsablePort(relay.port)) {
        completion(std::nullopt);
        return;
    }
    auto question = std::make_shared<Question>();
    question->completion = std::move(completion);
    auto connection = connector.open(relay.host, relay.port, false);
    question->connection = connection;
    std::weak_ptr<FramedConnection> weak = connection;

    connection->setOnClose([question](ErrorPtr) { question->finish(std::nullopt); });
    connection->setOnReady([question, weak, line = std::move(line), yes = std::string(yes), no = std::string(no)] {
        auto connection = weak.lock();
        if (!connection) return;
        connection->sendLine(line);
        connection->readLine([question, yes, no](std::string reply) {
            if (reply == yes) {
                question->finish(true);
            } else if (reply == no) {
                question->finish(false);
            } else {
                question->finish(std::nullopt);
            }
        });
    });
    // Zero, negative, NaN and infinite timeouts all become 0, so a question cannot wait forever: 5
    // waits five seconds, while -1 or infinity gives up as soon as the timer can run.
    const double wait = std::isfinite(timeout) && timeout > 0 ? timeout : 0;
    question->timer = connector.queue().after(seconds(wait), [question] { question->finish(std::nullopt); });
    connection->start();
}

}  // namespace

void RelayDialer::isOnline(const RelayEndpoint& relay, const std::string& room, double timeout,
                           const Connector& connector, AnswerCompletion completion) {
    ask(relay, std::string(RelayLine::status) + room, RelayLine::online, RelayLine::offline, timeout, connector,
        std::move(completion));
}

// `port` is the one being asked about, while `ask` checks the relay's own port. Asking about 443
// sends "PROBE 443".
void RelayDialer::probe(const RelayEndpoint& relay, std::uint16_t port, double timeout, const Connector& connector,
                        AnswerCompletion completion) {
    ask(relay, std::string(RelayLine::probe) + std::to_string(port), RelayLine::reachable, RelayLine::unreachable,
        timeout, connector, std::move(completion));
}

}  // namespace vel
