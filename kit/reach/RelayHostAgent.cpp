/*
 * Keeps a room registered at the relay and opens a separate connection for each announced phone it
 * takes on. `attempt` opens the control connection, `controlReady` registers the room, and
 * `handleControlLine` reads line after line until `controlClosed` schedules the next attempt.
 * Announcements go to `acceptPhone`, whose connections wait in `accepts_` until a reply, a close
 * or a deadline claims them through `takeAccept`. All of this state is touched on the connector's
 * queue, and handlers and timers hold the agent weakly, so pending work does not keep it alive.
 */
#include "kit/reach/RelayHostAgent.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/reach/RelayDialer.hpp"
#include "kit/reach/RelayLine.hpp"

#include <algorithm>

namespace vel {

std::string RelayHostAgent::Status::description() const {
    switch (kind_) {
        case Case::retrying: return "retrying: " + reason_;
        case Case::stopped: return "stopped";
        case Case::connecting: return "connecting";
        case Case::online: return "online";
    }
    return {};
}

// `weak_from_this` works once a shared pointer owns the agent, which is why it is created through
// `make_shared`.
std::shared_ptr<RelayHostAgent> RelayHostAgent::make(RelayEndpoint endpoint, std::string room, Connector connector) {
    return std::make_shared<RelayHostAgent>(Passkey{}, std::move(endpoint), std::move(room), std::move(connector));
}

RelayHostAgent::RelayHostAgent(Passkey, RelayEndpoint endpoint, std::string room, Connector connector)
    : endpoint_(std::move(endpoint)), room_(std::move(room)), connector_(std::move(connector)) {}

void RelayHostAgent::start() {
    queue().async([weak = weak_from_this()] {
        auto self = weak.lock();
        // A second start while running is ignored, so it cannot open a second control connection.
        if (!self || self->running_) return;
        self->running_ = true;
        self->attempt();
    });
}

void RelayHostAgent::stop() {
    queue().async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the close below, so `controlClosed` returns before it reports `retrying`
        // or sets a timer.
        self->running_ = false;
        self->pingTimer_.cancel();
        self->retryTimer_.cancel();
        // Its close handler still finds it current and clears it; no longer
        // running, the agent schedules nothing.
        if (auto control = self->control_) control->close();
        self->control_ = nullptr;
        // Reported even when the agent was not running.
        self->report(Status::stopped());
    });
}

void RelayHostAgent::report(const Status& status) {
    if (onStatus_) onStatus_(status);
}

// --- the control connection -------------------------------------------------------

void RelayHostAgent::attempt() {
    VEL_ON_QUEUE(queue());
    if (!running_ || !Connector::isUsablePort(endpoint_.port)) return;
    report(Status::connecting());
    auto connection = connector_.open(endpoint_.host, endpoint_.port, false);
    // Stored before the connection starts, because `controlClosed` and `handleControlLine` ignore
    // a connection that is not the current one.
    control_ = connection;
    // The agent owns the connection through `control_`; a strong reference in its handlers would
    // close a cycle and keep both alive.
    std::weak_ptr<RelayHostAgent> weakSelf = weak_from_this();
    std::weak_ptr<FramedConnection> weakConnection = connection;
    connection->setOnClose([weakSelf, weakConnection](ErrorPtr error) {
        auto self = weakSelf.lock();
        auto connection = weakConnection.lock();
        if (self && connection) self->controlClosed(connection, error);
    });
    connection->setOnReady([weakSelf, weakConnection] {
        auto self = weakSelf.lock();
        auto connection = weakConnection.lock();
        if (self && connection) self->controlReady(connection);
    });
    connection->start();
}

void RelayHostAgent::controlReady(const std::shared_ptr<FramedConnection>& connection) {
    VEL_ON_QUEUE(queue());
    // The status stays `connecting` until the relay confirms this line with its "OK".
    connection->sendLine(std::string(RelayLine::host) + room_);
    readControlLine(connection);
}

void RelayHostAgent::readControlLine(const std::shared_ptr<FramedConnection>& connection) {
    std::weak_ptr<RelayHostAgent> weakSelf = weak_from_this();
    std::weak_ptr<FramedConnection> weakConnection = connection;
    // Asks for a single line; `handleControlLine` calls back here for the next one.
    connection->readLine([weakSelf, weakConnection](std::string line) {
        auto self = weakSelf.lock();
        auto connection = weakConnection.lock();
        if (self && connection) self->handleControlLine(connection, line);
    });
}

void RelayHostAgent::handleControlLine(const std::shared_ptr<FramedConnection>& connection,
                                       const std::string& line) {
    VEL_ON_QUEUE(queue());
    // A line from a connection that was replaced is dropped, and nothing
    // more is read from it.
    if (connection != control_) return;
    if (line == RelayLine::ok) {
        // Reset on the relay's "OK", not on connecting, so a relay that takes connections but
        // drops them before confirming still meets growing waits.
        backoff_ = firstBackoff;
        report(Status::online());
        startPing(connection);
    } else if (auto id = RelayLine::argument(line, RelayLine::incoming)) {
        acceptPhone(*id);
    } else if (auto reason = RelayLine::argument(line, RelayLine::err)) {
        // The close handler reports this reason and schedules the retry. A reason "taken" shows as
        // "retrying: relay refused: taken".
        connection->close(makeError(RelayDialer::Failure::refused(std::move(*reason))));
        return;
    }
    // Anything else, answers to our pings among them, is ignored.
    if (connection == control_ && !connection->isClosed()) readControlLine(connection);
}

void RelayHostAgent::startPing(const std::shared_ptr<FramedConnection>& connection) {
    // A repeated "OK" on the same connection would otherwise leave two ping timers running.
    pingTimer_.cancel();
    pingTimer_ = queue().every(pingInterval, pingInterval, [weakConnection = std::weak_ptr(connection)] {
        if (auto connection = weakConnection.lock()) connection->sendLine(RelayLine::ping);
    });
}

void RelayHostAgent::controlClosed(const std::shared_ptr<FramedConnection>& connection, const ErrorPtr& error) {
    VEL_ON_QUEUE(queue());
    // A late close of a replaced connection must not clear the current one or schedule a second
    // retry.
    if (connection != control_) return;
    control_ = nullptr;
    pingTimer_.cancel();
    if (!running_) return;
    report(Status::retrying(error ? error->description() : "disconnected"));
    // The present value is used before it doubles, so losses in a row wait 1, 2, 4, 8, 16 and then
    // 30 seconds, as 32 is cut to the maximum.
    const double wait = backoff_;
    backoff_ = std::min(maxBackoff, backoff_ * 2);
    retryTimer_ = queue().after(seconds(wait), [weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        // By the time the timer fires, the agent may have been stopped or may have a connection
        // again; either way no new attempt is made.
        if (self && self->running_ && !self->control_) self->attempt();
    });
}

// --- accepting phones -------------------------------------------------------------

void RelayHostAgent::acceptPhone(const std::string& id) {
    VEL_ON_QUEUE(queue());
    // With 16 accepts waiting, a further announcement is dropped without a word to the relay.
    if (accepts_.size() >= maxPendingAccepts || !Connector::isUsablePort(endpoint_.port)) return;
    // Entries are keyed by our own counter, not the relay's id, so an id announced twice gets two
    // separate entries.
    const auto key = nextAcceptKey_++;
    auto connection = connector_.open(endpoint_.host, endpoint_.port, false);
    std::weak_ptr<RelayHostAgent> weakSelf = weak_from_this();
    std::weak_ptr<FramedConnection> weakConnection = connection;

    auto deadline = queue().after(acceptTimeout, [weakSelf, key] {
        auto self = weakSelf.lock();
        if (!self) return;
        // The entry is taken before the close, so the close handler finds nothing left to do.
        if (auto connection = self->takeAccept(key)) connection->close();
    });
    // The entry owns the connection while it waits, as the handlers below do not, and it must
    // exist before `start` can trigger them.
    accepts_.emplace(key, PendingAccept{connection, deadline});

    connection->setOnClose([weakSelf, key](ErrorPtr) {
        // A failed accept frees its slot and cancels its deadline; the control connection and the
        // reported status are unaffected.
        if (auto self = weakSelf.lock()) self->takeAccept(key);
    });
    connection->setOnReady([weakSelf, weakConnection, key, line = std::string(RelayLine::accept) + id] {
        auto connection = weakConnection.lock();
        if (!connection) return;
        connection->sendLine(line);
        connection->readLine([weakSelf, key](std::string reply) {
            if (auto self = weakSelf.lock()) self->acceptAnswered(key, reply);
        });
    });
    connection->start();
}

// Removes an accept and passes its connection to the caller. Reply, close and deadline compete for
// the same key: the first gets the connection, later ones get null and stop.
std::shared_ptr<FramedConnection> RelayHostAgent::takeAccept(std::uint64_t key) {
    const auto it = accepts_.find(key);
    if (it == accepts_.end()) return nullptr;
    auto pending = std::move(it->second);
    accepts_.erase(it);
    pending.deadline.cancel();
    return std::move(pending.connection);
}

void RelayHostAgent::acceptAnswered(std::uint64_t key, const std::string& reply) {
    auto connection = takeAccept(key);
    if (!connection) return;
    if (reply != RelayLine::ok) {
        connection->close();
        return;
    }
    // Cleared before the hand-over, so the receiver can install its own handlers without losing
    // them.
    connection->setOnReady(nullptr);
    connection->setOnClose(nullptr);
    // Bytes behind the "OK" stay buffered as the first frames.
    connection->enableFraming();
    // Without a handler, the agent's reference to the connection is dropped on return.
    if (onIncoming_) onIncoming_(std::move(connection));
}

}  // namespace vel
