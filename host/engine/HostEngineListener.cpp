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
    VEL_ON_QUEUE(*services_.queue);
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
    if (const auto evict = AdmissionRules::makeRoom(unfinished, services_.queue->uptime())) {
        // Closed at once, without a word: its place is needed now.
        if (const auto found = sessions_.find(*evict); found != sessions_.end()) {
            const auto evicted = found->second;
            evicted->channel->fail(nullptr);
        }
    }

    auto channel = SecureChannel::make(std::move(connection), SecureChannel::Role::host);
    auto session = std::make_shared<HostSession>(VelCrypto::newID(), channel, path, services_.queue->uptime(), ++admissions_);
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
    // At its deadline a connection still admitted and not through its
    // handshake (nor, for the hello's deadline, past its hello) is closed.
    const auto closeUnfinished = [&withBoth](bool helloIsEnough) {
        return withBoth([helloIsEnough](HostEngine& e, HostSession& s) {
            if (!e.sessions_.count(s.id) || (helloIsEnough && s.hello != HelloSeen::none)) return;
            if (!s.channel->isAuthenticated() && !s.channel->isClosed()) s.channel->close("handshake timeout");
        });
    };
    session->helloTimer = services_.queue->after(seconds(AdmissionRules::helloDeadline), closeUnfinished(true));
    session->handshakeTimer = services_.queue->after(seconds(AdmissionRules::handshakeTimeout), closeUnfinished(false));
    channel->setOnEstablished(withBoth([](HostEngine& e, HostSession& s) { e.channelEstablished(s); }));
    channel->setOnMessage(withBoth([](HostEngine& e, HostSession& s, MessageType type, Bytes payload) {
        e.handleMessage(type, std::move(payload), s);
    }));
    channel->setOnClose(withBoth([](HostEngine& e, HostSession& s, ErrorPtr error) { e.sessionClosed(s, error); }));
    channel->startHost(VelCrypto::lanTag(identity().hostID), identity().hostName,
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
                                   session->helloAt = engine->services_.queue->uptime();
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

}  // namespace vel
