/*
 * Brings up, watches and ends a client's link to a host, one attempt at a time. A public call hops
 * onto the queue, tears down what ran before and then opens a pairing channel or a session
 * channel. Each attempt keeps the generation_ value it read after that teardown, and its timers,
 * dial and channel handlers carry the number along, so a late event of a replaced attempt no
 * longer matches and does nothing. A session passes from the route's connection through
 * startSession and sessionEstablished to regular pings. A timeout, a silent host, a closed channel
 * or a disconnect then ends it in a state for the app.
 */
#include "kit/client/VelClient.hpp"

#include "kit/base/ByteWriter.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/base/VelText.hpp"
#include "kit/protocol/messages/ByeInfo.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

namespace vel {

namespace {

// The input event that lets go of every key and button held on the host.
const Bytes releaseAllPayload{0x06};

}  // namespace

VelClient::Services VelClient::standardServices() {
    auto queue = std::make_shared<SerialQueue>("velmora.client");
    // The connector is built before the return moves queue away. That move hands over the pointer
    // only, so the queue object the connector was given stays where it is.
    auto connector = Connector::tcp(*queue);
    return {std::move(queue), std::move(connector)};
}

// make_shared needs a public constructor, and the private Passkey type steers callers here
// instead. Shared ownership is required: without it weak_from_this yields an empty pointer and
// every hop onto the queue would do nothing.
std::shared_ptr<VelClient> VelClient::make(ClientIdentity identity, Services services) {
    return std::make_shared<VelClient>(Passkey{}, std::move(identity), std::move(services));
}

VelClient::VelClient(Passkey, ClientIdentity identity, Services services)
    : identity_(std::move(identity)), queue_(std::move(services.queue)), connector_(std::move(services.connector)) {}

VelClient::~VelClient() {
    pingTimer_.cancel();
    connectTimer_.cancel();
    // The channel and a relay dial under way are let go on the queue, where
    // they live; nothing of this client is called back any more.
    if (channel_ || relayAttempt_) {
        // The closure takes both members by move and does not capture this, since the client is
        // gone by the time it runs. No release-all event or close reason is sent from here; those
        // belong to teardown.
        queue_->async([channel = std::move(channel_), attempt = std::move(relayAttempt_)]() mutable {
            if (channel) {
                channel->setOnClose(nullptr);
                channel->setOnMessage(nullptr);
                channel->setOnEstablished(nullptr);
                channel->setOnTransportReady(nullptr);
            }
            if (attempt) attempt->cancel();
        });
    }
}

VelClient::State VelClient::state() const {
    std::lock_guard lock(stateMutex_);
    return state_;
}

// The lock ends before onState runs, so the callback may call state() without deadlocking on the
// same mutex. Code on the queue reads state_ without the lock, which holds only while every write
// stays on the queue.
void VelClient::setState(State state) {
    {
        std::lock_guard lock(stateMutex_);
        state_ = state;
    }
    if (onState) onState(state);
}

// Queue code uses channel_ without a lock, other threads read sendChannel_ under channelMutex_.
// Changing the channel anywhere but here would let the two drift apart.
void VelClient::setChannel(std::shared_ptr<SecureChannel> channel) {
    channel_ = channel;
    std::lock_guard lock(channelMutex_);
    sendChannel_ = std::move(channel);
}

// Returns an owning copy, so a caller on another thread keeps a live channel even if the queue
// replaces it meanwhile.
std::shared_ptr<SecureChannel> VelClient::currentChannel() const {
    std::lock_guard lock(channelMutex_);
    return sendChannel_;
}

std::uint64_t VelClient::uptimeMicros() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(queue_->now().time_since_epoch()).count());
}

void VelClient::heard() { lastHeard_ = queue_->now(); }

// --- tear-down -------------------------------------------------------------------

void VelClient::teardown(const std::string& reason, std::function<void()> gone) {
    // Leaves the state to the caller: connecting before a new attempt, failed after a timeout or
    // silence, idle after a disconnect.
    VEL_ON_QUEUE(*queue_);
    // Raised before anything is cancelled or closed, so that whatever those calls set off, and
    // callbacks already waiting on the queue, count as belonging to the old attempt.
    ++generation_;
    pingTimer_.cancel();
    connectTimer_.cancel();
    if (relayAttempt_) {
        // A relay that never answers would otherwise hold the dial open.
        relayAttempt_->cancel();
        relayAttempt_.reset();
    }
    if (auto channel = channel_) {
        // With the handlers cleared, this deliberate close is not reported as a lost connection.
        // The release-all event has to go out before the close, or keys and buttons could stay
        // held on the host.
        channel->setOnClose(nullptr);
        channel->setOnMessage(nullptr);
        channel->sendOnQueue(MessageType::input, releaseAllPayload);
        channel->close(reason, std::move(gone));
        setChannel(nullptr);
    } else if (gone) {
        gone();
    }
    // A flag left set would make channelClosed report the next attempt's loss as closed instead of
    // failed.
    closingIntentionally_ = false;
}

// --- pairing ---------------------------------------------------------------------

void VelClient::pair(NetworkEndpoint endpoint) {
    queue_->async([weak = weak_from_this(), endpoint = std::move(endpoint)] {
        if (auto self = weak.lock()) self->startPairing(endpoint);
    });
}

void VelClient::startPairing(const NetworkEndpoint& endpoint) {
    VEL_ON_QUEUE(*queue_);
    teardown("disconnected");
    // Read after teardown, which has just raised it; a value taken earlier would make every
    // handler below ignore its own attempt.
    const auto generation = generation_;
    setState(State::connecting(PathKind::lan));

    auto channel = SecureChannel::make(connector_.open(endpoint.host().text, endpoint.port(), true), SecureChannel::Role::client);
    setChannel(channel);
    // The channel stores these handlers, so owning captures would form a cycle and keep the
    // channel, and the client with it, alive.
    std::weak_ptr<VelClient> weakSelf = weak_from_this();
    std::weak_ptr<SecureChannel> weakChannel = channel;

    channel->setOnEstablished([weakSelf, weakChannel, generation] {
        auto self = weakSelf.lock();
        auto channel = weakChannel.lock();
        if (!self || !channel || self->generation_ != generation) return;
        // The channel establishes a pairing only after the host revealed the
        // nonce it had committed to, so the code is final here.
        self->setState(State::awaitingApproval(channel->pairingCode().value_or("------")));
    });
    channel->setOnMessage([weakSelf, weakChannel, generation](MessageType type, Bytes payload) {
        auto self = weakSelf.lock();
        auto channel = weakChannel.lock();
        if (!self || !channel || self->generation_ != generation) return;
        self->handlePairingMessage(type, payload, channel);
    });
    channel->setOnClose([weakSelf, generation](ErrorPtr error) {
        if (auto self = weakSelf.lock()) self->channelClosed(generation, error);
    });
    channel->startClient(HandshakeMode::pair, identity_.deviceID, identity_.deviceName, std::nullopt);
}

// --- connecting ------------------------------------------------------------------

void VelClient::connect(PairedHost host, Route route, ClientInfo info) {
    queue_->async([weak = weak_from_this(), host = std::move(host), route = std::move(route),
                   info = std::move(info)]() mutable {
        if (auto self = weak.lock()) self->startConnect(host, route, std::move(info));
    });
}

void VelClient::startConnect(const PairedHost& host, const Route& route, ClientInfo info) {
    VEL_ON_QUEUE(*queue_);
    teardown("disconnected");
    const auto generation = generation_;
    info.path = route.path();
    info_ = std::move(info);
    setState(State::connecting(route.path()));

    // A direct route gets 6 seconds; internet and relay routes get 12. For a relay this one span
    // covers both the dial and the handshake.
    const auto timeout = std::holds_alternative<Route::Direct>(route.value()) ? directTimeout : remoteTimeout;
    connectTimer_ = queue_->after(timeout, [weak = weak_from_this(), generation] {
        if (auto self = weak.lock()) self->connectTimedOut(generation);
    });

    if (const auto* direct = std::get_if<Route::Direct>(&route.value())) {
        startSession(connector_.open(direct->endpoint.host().text, direct->endpoint.port(), true), PathKind::lan, generation,
                     host.secret);
    } else if (const auto* internet = std::get_if<Route::Internet>(&route.value())) {
        startSession(connector_.open(internet->endpoint.host().text, internet->endpoint.port(), true), PathKind::internet,
                     generation, host.secret);
    } else if (const auto* relay = std::get_if<Route::Relay>(&route.value())) {
        auto attempt = RelayDialer::connect(
            relay->relay, VelCrypto::roomID(host.hostID), connector_,
            [weak = weak_from_this(), generation, secret = host.secret](std::shared_ptr<FramedConnection> connection,
                                                                       ErrorPtr error) {
                auto self = weak.lock();
                if (!self || self->generation_ != generation) return;
                // The dial is over either way. Keeping the attempt would make disconnect see
                // something running after a failed dial.
                self->relayAttempt_.reset();
                if (!connection) {
                    self->setState(State::failed(error ? error->description() : "relay closed the connection"));
                    return;
                }
                self->startSession(std::move(connection), PathKind::relay, generation, secret);
            });
        // A port the dialer refuses is answered inside the call.
        if (generation_ == generation && !channel_ && state_.kind() == State::Case::connecting) {
            relayAttempt_ = std::move(attempt);
        }
    }
}

void VelClient::connectTimedOut(std::int64_t generation) {
    // The timer is not cancelled when a session comes up, so the state check is what keeps it from
    // ending a connected session.
    if (generation_ != generation || state_.kind() != State::Case::connecting) return;
    teardown("timeout");
    setState(State::failed(VelText::translate("Timed out reaching the computer")));
}

void VelClient::startSession(std::shared_ptr<FramedConnection> connection, PathKind path, std::int64_t generation,
                             Bytes secret) {
    VEL_ON_QUEUE(*queue_);
    auto channel = SecureChannel::make(connection, SecureChannel::Role::client);
    setChannel(channel);
    std::weak_ptr<VelClient> weakSelf = weak_from_this();
    std::weak_ptr<FramedConnection> weakConnection = connection;

    channel->setOnTransportReady([weakSelf, generation] {
        auto self = weakSelf.lock();
        if (self && self->generation_ == generation && self->onReached) self->onReached();
    });
    channel->setOnEstablished([weakSelf, weakConnection, generation, path] {
        auto self = weakSelf.lock();
        auto connection = weakConnection.lock();
        if (self && connection) self->sessionEstablished(generation, path, connection);
    });
    channel->setOnMessage([weakSelf, generation](MessageType type, Bytes payload) {
        auto self = weakSelf.lock();
        if (!self || self->generation_ != generation) return;
        // Any message counts as a sign of life, not just a pong, so a host busy sending other
        // traffic is not taken for silent.
        self->heard();
        self->handleMessage(type, payload);
    });
    channel->setOnClose([weakSelf, generation](ErrorPtr error) {
        if (auto self = weakSelf.lock()) self->channelClosed(generation, error);
    });
    channel->startClient(HandshakeMode::session, identity_.deviceID, identity_.deviceName, std::move(secret));
}

void VelClient::sessionEstablished(std::int64_t generation, PathKind path,
                                   const std::shared_ptr<FramedConnection>& connection) {
    VEL_ON_QUEUE(*queue_);
    if (generation_ != generation || !channel_) return;
    // A "local" address reached over a metered or far link is not the LAN.
    if (path == PathKind::lan && !connection->isLocalLink()) path = PathKind::internet;
    info_->path = path;
    channel_->sendOnQueue(MessageType::clientHello, VelJSON::encode(*info_));
    // Must come before the pings start: lastHeard_ may still hold a time from an earlier session,
    // and the first tick would then see a long silence.
    heard();
    startPing(generation);
    setState(State::connected(path));
}

// --- pings and silence -----------------------------------------------------------

void VelClient::startPing(std::int64_t generation) {
    pingTimer_.cancel();
    pingTimer_ = queue_->every(seconds(firstPing), seconds(pingInterval), [weak = weak_from_this(), generation] {
        if (auto self = weak.lock()) self->pingTick(generation);
    });
}

void VelClient::pingTick(std::int64_t generation) {
    VEL_ON_QUEUE(*queue_);
    if (generation_ != generation) return;
    // Silence is noticed only on a tick, so it can outlast the limit by up to one interval. With
    // ticks at 0.5, 2.5 and so on, a limit of 10 and nothing heard since 0, the tick at 8.5 passes
    // and the one at 10.5 fails.
    if (toSeconds(queue_->now() - lastHeard_) > silenceLimit_.load()) {
        teardown("no answer");
        setState(State::failed(VelText::translate("The computer stopped answering")));
        return;
    }
    if (channel_) channel_->sendOnQueue(MessageType::ping, ByteWriter(8).u64(uptimeMicros()).take());
}

void VelClient::handlePong(const Bytes& payload) {
    // The host echoes the ping's send time, so no list of open pings is needed. The first eight
    // bytes are read highest first: six zeros, 1, 2 gives 258. An echo 12,500 microseconds old is
    // reported as 12.5 ms; shorter payloads are ignored.
    if (payload.size() < 8) return;
    std::uint64_t echoed = 0;
    for (int i = 0; i < 8; ++i) echoed = (echoed << 8) | payload[static_cast<std::size_t>(i)];
    const std::uint64_t elapsed = uptimeMicros() - echoed;
    if (onRoundTrip) onRoundTrip(static_cast<double>(elapsed) / 1000.0);
}

// --- the end ---------------------------------------------------------------------

void VelClient::channelClosed(std::int64_t generation, const ErrorPtr& error) {
    VEL_ON_QUEUE(*queue_);
    if (generation_ != generation) return;
    pingTimer_.cancel();
    // From here on requests find no channel, and a later disconnect finds nothing to end.
    setChannel(nullptr);
    if (closingIntentionally_) {
        closingIntentionally_ = false;
        const auto kind = state_.kind();
        // A failed or closed state already carries its text, which a plain "closed" would
        // overwrite.
        if (kind == State::Case::failed || kind == State::Case::closed) return;
        setState(State::closed("closed"));
        return;
    }
    setState(State::failed(error ? describe(*error) : VelText::translate("Connection lost")));
}

void VelClient::disconnect(bool ended, std::function<void()> gone) {
    queue_->async([weak = weak_from_this(), ended, gone = std::move(gone)]() mutable {
        auto self = weak.lock();
        // A relay dial under way counts as running: the user may cancel it.
        if (!self || (!self->channel_ && !self->relayAttempt_)) {
            if (gone) gone();
            return;
        }
        self->teardown(ended ? std::string(ByeInfo::ended) : "disconnected", std::move(gone));
        // Idle is set right away, without waiting for gone, which may run later, once the channel
        // has finished closing.
        self->setState(State::idle());
    });
}

}  // namespace vel
