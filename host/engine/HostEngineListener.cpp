// The engine's front door: the LAN listener, its status text, and the
// admission of every connection into a session.

#include "host/engine/HostEngine.hpp"

#include "host/engine/AdmissionRules.hpp"
#include "host/engine/ReadyLines.hpp"
#include "host/engine/reach/AwayReach.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/pairing/DeviceName.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/reach/HostAdvertisement.hpp"

namespace vel {

namespace {

constexpr const char* missingCode = "------";
// How long the ready lines wait for Avahi to publish the name (it probes
// the network for about a second first) or to say it cannot.
constexpr double mdnsSettleSeconds = 2;

}  // namespace

void HostEngine::startListener() {
    const auto fail = [this](const std::string& description) {
        publishLater([description](EngineState& shown) {
            shown.lanStatus = "Couldn't listen: " + description;
            shown.listenerFailure = description;
        });
        log("listener error: " + description);
    };
    try {
        // Port 0 asks the system for any free port.
        listener_ = services_.makeListener(*queue_, config_.port);
    } catch (const Error& error) {
        fail(error.description());
        return;
    }
    std::weak_ptr<HostEngine> weak = weak_from_this();
    ConnectionListener::Handlers handlers;
    handlers.ready = [weak](std::uint16_t port) {
        if (auto engine = weak.lock()) engine->listenerReady(port);
    };
    handlers.failed = [weak](const Error& error) {
        if (auto engine = weak.lock()) engine->listenerFailed(error);
    };
    handlers.connection = [weak](std::unique_ptr<Transport> transport, std::string remoteAddress) {
        if (auto engine = weak.lock()) engine->handleNewConnection(std::move(transport), remoteAddress);
    };
    listener_->start(std::move(handlers));
}

void HostEngine::listenerReady(std::uint16_t port) {
    listenerPort_ = port;
    std::weak_ptr<HostEngine> weak = weak_from_this();
    if (!advertiser_) {
        advertiser_ = services_.makeAdvertiser(*queue_, [weak](const AdvertiserStatus& status) {
            if (auto engine = weak.lock()) engine->advertiserChanged(status);
        });
    }
    advertiser_->start(HostAdvertisement::service(identity_.hostName, VelCrypto::lanTag(identity_.hostID)), port);
    const auto address = services_.localIPv4Address();
    const auto where = address ? *address + ":" + std::to_string(port) : "port " + std::to_string(port);
    publishLater([where](EngineState& shown) { shown.lanStatus = "On this network at " + where; });
    log("LAN listener ready on port " + std::to_string(port));
    readyTimer_ = queue_->after(seconds(mdnsSettleSeconds), [weak] {
        if (auto engine = weak.lock()) engine->sayReady();
    });
    parts_.get<AwayReach>().applyPortMapping();
}

void HostEngine::advertiserChanged(const AdvertiserStatus& status) {
    VEL_ON_QUEUE(*queue_);
    if (!saidReady_) {
        if (ReadyLines::settled(status)) sayReady();
        return;
    }
    if (status.state == AdvertiserStatus::State::advertising && !saidPublished_) {
        saidPublished_ = true;
        log(ReadyLines::mdnsLine(status, identity_.hostName));
    }
}

void HostEngine::sayReady() {
    VEL_ON_QUEUE(*queue_);
    if (saidReady_) return;
    saidReady_ = true;
    readyTimer_.cancel();
    const auto mdns = advertiser_ ? advertiser_->status() : AdvertiserStatus{};
    saidPublished_ = mdns.state == AdvertiserStatus::State::advertising;
    for (const auto& line : ReadyLines::lines({identity_.hostName, VelCrypto::lanTag(identity_.hostID),
                                               VelCrypto::roomID(identity_.hostID), services_.localAddresses(),
                                               listenerPort_, mdns}))
        log(line);
    if (config_.autoApprovePairing)
        log("Pairing is approved automatically (--auto-approve): any phone on the local network can pair while it is "
            "on.");
}

void HostEngine::listenerFailed(const Error& error) {
    if (advertiser_) advertiser_->stop();
    const auto description = error.description();
    publishLater([description](EngineState& shown) {
        shown.lanStatus = "Network error: " + description;
        shown.listenerFailure = description;
    });
    log("LAN listener failed: " + description);
}

void HostEngine::handleNewConnection(std::unique_ptr<Transport> transport, const std::string& remoteAddress) {
    const bool local = services_.isLocalAddress(remoteAddress);
    accept(FramedConnection::make(std::move(transport), *queue_), local ? PathKind::lan : PathKind::internet);
}

void HostEngine::accept(std::shared_ptr<FramedConnection> connection, PathKind path) {
    VEL_ON_QUEUE(*queue_);
    // Only channels whose peer has not yet proved it holds the keys count: a
    // peer that knows no key (or only a device identifier) holds no more.
    std::vector<UnfinishedConnection> unfinished;
    for (const auto& [id, session] : sessions_) {
        const auto& channel = *session->channel;
        if (channel.isAuthenticated()) continue;
        auto hello = session->hello;
        if (hello == HelloSeen::none && channel.bytesReceived() > 0) hello = HelloSeen::partial;
        unfinished.push_back({id, session->order, hello, session->admittedAt, session->helloAt});
    }
    if (const auto evict = AdmissionRules::makeRoom(unfinished, uptime())) {
        // Closed at once, without a word: its place is needed now.
        if (const auto found = sessions_.find(*evict); found != sessions_.end()) {
            const auto evicted = found->second;
            evicted->channel->fail(nullptr);
        }
    }

    auto channel = SecureChannel::make(std::move(connection), SecureChannel::Role::host);
    auto session = std::make_shared<HostSession>(VelCrypto::newID(), channel, path, uptime(), ++admissions_);
    sessions_.emplace(session->id, session);

    std::weak_ptr<HostEngine> weakEngine = weak_from_this();
    std::weak_ptr<HostSession> weakSession = session;
    const auto withBoth = [weakEngine, weakSession](auto work) {
        return [weakEngine, weakSession, work](auto&&... arguments) {
            auto engine = weakEngine.lock();
            auto session = weakSession.lock();
            if (engine && session) work(*engine, *session, std::forward<decltype(arguments)>(arguments)...);
        };
    };
    session->helloTimer = queue_->after(seconds(AdmissionRules::helloDeadline),
                                        withBoth([](HostEngine& e, HostSession& s) { e.helloTimedOut(s); }));
    session->handshakeTimer = queue_->after(seconds(AdmissionRules::handshakeTimeout),
                                            withBoth([](HostEngine& e, HostSession& s) { e.handshakeTimedOut(s); }));
    channel->setOnEstablished(withBoth([](HostEngine& e, HostSession& s) { e.channelEstablished(s); }));
    channel->setOnMessage(withBoth([](HostEngine& e, HostSession& s, MessageType type, Bytes payload) {
        e.handleMessage(type, std::move(payload), s);
    }));
    channel->setOnClose(withBoth([](HostEngine& e, HostSession& s, ErrorPtr error) { e.sessionClosed(s, error); }));
    channel->startHost(VelCrypto::lanTag(identity_.hostID), identity_.hostName,
                       [weakEngine, weakSession, path](const HandshakeHello& hello) {
                           auto engine = weakEngine.lock();
                           if (!engine) return SecureChannel::HostDecision::reject();
                           // The name is cut before anything logs, shows or stores it.
                           auto named = hello;
                           named.name = shortenedDeviceName(hello.name);
                           auto decision = engine->resolveHello(named, path);
                           if (auto session = weakSession.lock()) {
                               session->peerName = std::move(named.name);
                               if (decision.accepted) {
                                   session->hello = hello.mode == HandshakeMode::pair ? HelloSeen::pairing
                                                                                      : HelloSeen::pairedDevice;
                                   session->helloAt = engine->uptime();
                               }
                           }
                           return decision;
                       });
}

void HostEngine::channelEstablished(HostSession& session) {
    const auto& hello = session.channel->peerHello();
    if (!hello) return;
    if (session.channel->mode() == HandshakeMode::pair) {
        auto named = *hello;
        named.name = session.peerName;
        requestPairing(session, named, session.channel->pairingCode().value_or(missingCode));
    }
    // A session waits for the phone's clientHello.
}

void HostEngine::helloTimedOut(HostSession& session) {
    if (!sessions_.count(session.id)) return;
    auto& channel = *session.channel;
    if (session.hello != HelloSeen::none || channel.isAuthenticated() || channel.isClosed()) return;
    channel.close("handshake timeout");
}

void HostEngine::handshakeTimedOut(HostSession& session) {
    if (!sessions_.count(session.id)) return;
    auto& channel = *session.channel;
    if (channel.isAuthenticated() || channel.isClosed()) return;
    channel.close("handshake timeout");
}

}  // namespace vel
