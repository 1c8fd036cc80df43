// The admission of every connection into a session, whether the LAN
// listener or the relay handed it over.

#include "host/engine/HostEngine.hpp"

#include "host/engine/AdmissionRules.hpp"
#include "host/engine/pairing/PairingDesk.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/pairing/DeviceName.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

namespace vel {

namespace {

constexpr const char* missingCode = "------";

}  // namespace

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
                           auto decision = engine->desk_->resolveHello(named, path);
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
        desk_->requestPairing(session, named, session.channel->pairingCode().value_or(missingCode));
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
