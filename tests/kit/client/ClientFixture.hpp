/*
 * Gives VelClient a Connector that builds each connection in memory and keeps the far end where a
 * test can inspect it. When the client dials, the connector looks at answer: it leaves the link
 * unready, starts a host channel, or first plays a relay's text preamble. Messages the host
 * channel receives collect in that connection's HostEnd, and the client's own callbacks fill the
 * lists in ClientFixture. Everything runs on one manual queue, so a test sets answer and farLink,
 * connects, and then drives the queue with run or advance before looking at results.
 */
#pragma once

// The phone client against hosts played in memory on a manual queue: each
// connection the client opens reaches a real host-role channel (or a
// relay's line preamble before it, or nothing at all), so pairing, the
// handshake and the session run as they do on the wire, in virtual time.

#include "kit/base/ByteReader.hpp"
#include "kit/base/ByteWriter.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/protocol/messages/ByeInfo.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/protocol/transport/MemoryTransport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vel::testing {

// A link whose path is metered or far away, whatever runs underneath.
class FarTransport final : public Transport {
public:
    explicit FarTransport(std::unique_ptr<Transport> inner) : inner_(std::move(inner)) {}
    void start(StartHandler handler) override { inner_->start(std::move(handler)); }
    void receive(std::span<std::uint8_t> into, ReceiveHandler handler) override {
        inner_->receive(into, std::move(handler));
    }
    void send(Bytes bytes, SendHandler handler) override { inner_->send(std::move(bytes), std::move(handler)); }
    void cancel() override { inner_->cancel(); }
    // The one answer that is not passed through. Code that asks the transport sees a link that is
    // not local, while the bytes still travel through the inner one.
    bool isLocalLink() const override { return false; }

private:
    std::unique_ptr<Transport> inner_;
};

// The host's end of one connection.
struct HostEnd {
    // Host and port as the client asked for them, so a test can tell whether it dialled the host
    // itself or the relay.
    std::string dialledHost;
    std::uint16_t dialledPort = 0;
    std::shared_ptr<MemoryPeer> clientPeer;  // the client's transport, for holding its sends
    std::shared_ptr<MemoryPeer> hostPeer;
    std::shared_ptr<FramedConnection> connection;
    std::shared_ptr<SecureChannel> channel;
    std::string relayLine;  // what the client asked the relay, when it came that way
    // Type and payload of each message the secure channel delivered, in order of arrival.
    // Handshake traffic is not added here by the fixture, because entries come only from the
    // channel's message callback.
    std::vector<std::pair<MessageType, Bytes>> messages;
    int closes = 0;

    std::vector<MessageType> types() const {
        std::vector<MessageType> out;
        for (const auto& [type, payload] : messages) out.push_back(type);
        return out;
    }
    // Payloads of one type, in order.
    std::vector<Bytes> payloads(MessageType type) const {
        std::vector<Bytes> out;
        for (const auto& [t, payload] : messages)
            if (t == type) out.push_back(payload);
        return out;
    }
    // Decodes the latest message of that type. Without one it throws, which ends the test with a
    // clear reason; back() on an empty list would be undefined.
    template <typename T>
    T lastJSON(MessageType type) const {
        const auto all = payloads(type);
        if (all.empty()) throw std::runtime_error("no such message");
        return VelJSON::decode<T>(all.back());
    }
    std::vector<std::string> byeReasons() const {
        std::vector<std::string> out;
        for (const auto& payload : payloads(MessageType::bye)) out.push_back(VelJSON::decode<ByeInfo>(payload).reason);
        return out;
    }
};

inline const ClientIdentity phoneIdentity{"a1b2c3d4e5f60718293a4b5c6d7e8f90", "Test Phone"};

struct ClientFixture {
    // How the far end of the next connections behaves.
    enum class Answer {
        host,        // a host speaks the protocol
        silent,      // the connection never becomes ready
        relayHost,   // a relay's preamble ("OK"), then a host
        relaySilent, // a relay that takes the connection and never answers
        relayRefuse, // a relay that answers "ERR offline"
    };

    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.client");
    // Read at the moment the client dials, so a change affects the next connection and leaves open
    // ones as they are.
    Answer answer = Answer::host;
    bool farLink = false;
    std::string hostID = "00112233445566778899aabbccddeeff";
    // Derived from hostID, which must therefore be declared above it. It is computed once: a test
    // that changes hostID later and wants a matching tag has to set this too.
    std::string helloTag = VelCrypto::lanTag(hostID);
    // The same bytes go into pairedHost and into the host's answer to a hello, so by default both
    // sides agree. Changing it between the two makes them differ.
    Bytes secret = Bytes(32, 0x17);
    // One entry for each connection that reached a host or a relay, in dialling order. These are
    // the owning references to the host ends, since the callbacks hold weak ones.
    std::vector<std::shared_ptr<HostEnd>> hosts;
    // Connections made in the silent mode appear here and not in hosts, so host() does not see
    // them.
    std::vector<std::shared_ptr<MemoryPeer>> silentPeers;
    std::shared_ptr<VelClient> client;
    std::vector<std::string> states;
    std::vector<PairedHost> paired;
    std::vector<double> roundTrips;
    int reached = 0;

    // The queue is built by its member initialiser before this body runs, so connector() can
    // already refer to it. The callbacks capture this, so the fixture must stay at one address
    // while the client can still call them.
    ClientFixture() {
        client = VelClient::make(phoneIdentity, {queue, connector()});
        client->onState = [this](const ClientState& s) { states.push_back(describe(s)); };
        client->onPaired = [this](const PairedHost& h) { paired.push_back(h); };
        client->onRoundTrip = [this](double ms) { roundTrips.push_back(ms); };
        client->onReached = [this] { ++reached; };
    }

    Connector connector() {
        return Connector(*queue, [this](const std::string& host, std::uint16_t port, bool framing) {
            if (answer == Answer::silent) {
                auto [transport, peer] = MemoryTransport::make(*queue);
                // Held before the transport is handed over, so a start by the client has no chance
                // to complete first.
                peer->holdStart();
                silentPeers.push_back(peer);
                return FramedConnection::make(std::move(transport), *queue, framing);
            }
            auto link = MemoryTransport::pair(*queue);
            auto end = std::make_shared<HostEnd>();
            end->dialledHost = host;
            end->dialledPort = port;
            end->clientPeer = link.firstPeer;
            end->hostPeer = link.secondPeer;
            const bool relay = answer != Answer::host;
            // With a relay the first bytes are plain lines, so framing starts switched off and
            // playRelay turns it on. A host reached directly talks in frames from the first byte.
            end->connection = FramedConnection::make(std::move(link.second), *queue, !relay);
            // Stored before anything starts, because from here on the callbacks find the end
            // through weak pointers and need an owner to exist.
            hosts.push_back(end);
            if (relay) {
                playRelay(end);
            } else {
                startHost(end);
            }
            std::unique_ptr<Transport> clientEnd = std::move(link.first);
            // Wraps the client's side only; the host's connection was already built on the bare
            // link.
            if (farLink) clientEnd = std::make_unique<FarTransport>(std::move(clientEnd));
            return FramedConnection::make(std::move(clientEnd), *queue, framing);
        });
    }

    void playRelay(const std::shared_ptr<HostEnd>& end) {
        // Copied, so a test may change answer for the next connection while this preamble is still
        // waiting for its line.
        const auto mode = answer;
        // The end owns the connection and the connection owns the callback, so a strong pointer in
        // there would keep all of them alive in a circle.
        std::weak_ptr<HostEnd> weak = end;
        end->connection->setOnReady([this, weak, mode] {
            auto end = weak.lock();
            end->connection->readLine([this, weak, mode](std::string line) {
                auto end = weak.lock();
                // Recorded for all three relay modes. The silent relay matches neither branch
                // below, so the client's request is kept and nothing goes back.
                end->relayLine = line;
                if (mode == Answer::relayRefuse) {
                    end->connection->sendLine("ERR offline");
                } else if (mode == Answer::relayHost) {
                    // The order matters: OK has to leave as a plain line, framing comes on after
                    // it, and only then may the channel begin its handshake.
                    end->connection->sendLine("OK");
                    end->connection->enableFraming();
                    startHost(end);
                }
            });
        });
        end->connection->start();
    }

    void startHost(const std::shared_ptr<HostEnd>& end) {
        end->channel = SecureChannel::make(end->connection, SecureChannel::Role::host);
        std::weak_ptr<HostEnd> weak = end;
        end->channel->setOnMessage([weak](MessageType type, Bytes payload) {
            if (auto e = weak.lock()) e->messages.emplace_back(type, std::move(payload));
        });
        end->channel->setOnClose([weak](ErrorPtr) {
            if (auto e = weak.lock()) ++e->closes;
        });
        // Runs when the client's hello arrives. A pairing hello is accepted without a secret, any
        // other mode with the fixture's secret as it is at that moment, not as it was when the
        // connection opened.
        end->channel->startHost(helloTag, "Desk", [this](const HandshakeHello& hello) {
            if (hello.mode == HandshakeMode::pair) return SecureChannel::HostDecision::accept();
            return SecureChannel::HostDecision::accept(secret);
        });
    }

    void run() { queue->runUntilIdle(); }
    void advance(Duration d) { queue->advance(d); }
    // The most recent connection. There must be one, since back() on an empty list is undefined.
    HostEnd& host() { return *hosts.back(); }

    // Built anew on each call from the current hostID and secret. A relay endpoint is included
    // every time, so the same record serves direct and relay routes.
    PairedHost pairedHost() const {
        return PairedHost(hostID, "Desk", secret, RelayEndpoint{"relay.test", 7700}, std::nullopt, std::nullopt, Date{});
    }
    static ClientInfo info() {
        ClientInfo i;
        i.deviceName = "Test Phone";
        i.viewportWidth = 1170;
        i.viewportHeight = 2532;
        i.audio = true;
        i.appVersion = "2.0";
        i.zoom = 1.5;
        return i;
    }
    void connect(ClientRoute route) {
        client->connect(pairedHost(), std::move(route), info());
        run();
    }
    void connectDirect() { connect(ClientRoute::direct(NetworkEndpoint::hostPort("192.168.1.20", 7701))); }

    // What the host sends, sealed on its channel.
    void hostSends(MessageType type, Bytes payload) {
        // Goes out on the latest connection, which must have got as far as startHost, because that
        // is where channel is filled in.
        host().channel->sendOnQueue(type, payload);
        run();
    }
    template <typename T>
    void hostSendsJSON(MessageType type, const T& value) {
        hostSends(type, VelJSON::encode(value));
    }

    // The queue's virtual clock in whole microseconds, cut off and not rounded: 2.5 ms gives 2500.
    std::uint64_t nowMicros() const {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(queue->now().time_since_epoch()).count());
    }
};

}  // namespace vel::testing
