/*
 * Runs handshakes and sealed records in memory on a queue that the test drains itself, so every
 * exchange happens in a repeatable order. Observers are attached in the constructors, before a
 * channel is started, and the start methods then drain the queue. With the scripted end the order
 * matters: send a hello, drain the queue, derive keys from the received frame, and only then seal
 * or open records. The received frames stay in a list, and tests address them by position.
 */
#pragma once

// Fixtures for the secure channel tests: two channels joined in memory, and
// a scripted peer that speaks the protocol by hand so a test can break it.

#include "kit/base/ManualQueue.hpp"
#include "kit/protocol/secure/CryptoPrimitives.hpp"
#include "kit/protocol/secure/HandshakeHello.hpp"
#include "kit/protocol/secure/RecordCipher.hpp"
#include "kit/protocol/secure/SecureChannel.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "kit/protocol/transport/MemoryTransport.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vel::testing {

inline std::string describe(const ErrorPtr& error) { return error ? error->description() : "none"; }

// Everything one channel told its owner.
struct Observed {
    int established = 0;
    int transportReady = 0;
    std::vector<std::pair<MessageType, Bytes>> messages;
    // Counted rather than flagged, so a second close would show as 2.
    int closes = 0;
    ErrorPtr error;

    bool closed() const { return closes > 0; }
    // The callbacks hold a plain pointer to this object, so it must stay at the same address for
    // as long as the channel may call them.
    void watch(SecureChannel& channel) {
        channel.setOnEstablished([this] { ++established; });
        channel.setOnTransportReady([this] { ++transportReady; });
        channel.setOnMessage([this](MessageType type, Bytes payload) { messages.emplace_back(type, std::move(payload)); });
        channel.setOnClose([this](ErrorPtr e) {
            ++closes;
            error = std::move(e);
        });
    }
};

// Both ends use this 32-byte key by default; passing a different one for one end makes their
// session keys disagree.
inline const Bytes sharedKey = Bytes(32, 0x5a);

// A phone and a host channel over one in-memory link.
struct ChannelPair {
    // Declaration order is construction order here: the link needs the queue, each connection
    // takes one half of the link, and each channel takes a connection. The queue is destroyed
    // last.
    ManualQueue queue;
    MemoryTransport::Pair link = MemoryTransport::pair(queue);
    std::shared_ptr<FramedConnection> clientConnection = FramedConnection::make(std::move(link.first), queue);
    std::shared_ptr<FramedConnection> hostConnection = FramedConnection::make(std::move(link.second), queue);
    std::shared_ptr<SecureChannel> client = SecureChannel::make(clientConnection, SecureChannel::Role::client);
    std::shared_ptr<SecureChannel> host = SecureChannel::make(hostConnection, SecureChannel::Role::host);
    Observed c, h;
    std::vector<HandshakeHello> asked;

    ChannelPair() {
        c.watch(*client);
        h.watch(*host);
    }

    // The host is started first, so its decision callback is in place before the queue delivers
    // the client's hello. The callback keeps its own copy of the decision, gives it for each hello
    // and logs the hello in asked.
    void start(HandshakeMode mode, std::optional<Bytes> clientKey, SecureChannel::HostDecision decision) {
        host->startHost("7f26727889d2c6f4", "Test Host", [this, decision](const HandshakeHello& hello) {
            asked.push_back(hello);
            return decision;
        });
        client->startClient(mode, "a1b2c3d4e5f60718293a4b5c6d7e8f90", "Test Phone", std::move(clientKey));
        queue.runUntilIdle();
    }
    void startSession(Bytes clientKey = sharedKey, Bytes hostKey = sharedKey) {
        start(HandshakeMode::session, std::move(clientKey), SecureChannel::HostDecision::accept(std::move(hostKey)));
    }
    void startPairing() { start(HandshakeMode::pair, std::nullopt, SecureChannel::HostDecision::accept()); }
};

// One end of the protocol written out by hand over its own framed
// connection, joined to the channel under test.
struct ScriptedPeer {
    bool isClient;
    std::shared_ptr<FramedConnection> connection;
    std::vector<Bytes> frames;  // everything received, in order
    bool closed = false;
    crypto::X25519PrivateKey key = crypto::X25519PrivateKey::generate();
    // Hellos are kept as the exact bytes sent and received, because the transcript is computed
    // over those bytes.
    Bytes myHello, peerHelloBytes;
    std::optional<HandshakeHello> peerHello;
    Bytes shared, transcript;
    // Null until derive has run; sendRecord and open both dereference it.
    std::unique_ptr<RecordCipher> cipher;

    // Handlers are set before start so that no early frame is missed. They capture this, so the
    // peer must not be moved after construction.
    ScriptedPeer(bool isClient, std::shared_ptr<FramedConnection> c) : isClient(isClient), connection(std::move(c)) {
        connection->setOnFrame([this](Bytes frame) { frames.push_back(std::move(frame)); });
        connection->setOnClose([this](ErrorPtr) { closed = true; });
        connection->start();
    }

    // When playing the host in a pairing, pass the commitment to the later nonce here instead of
    // the random default. The public key is the same on each call.
    HandshakeHello hello(HandshakeMode mode, Bytes nonce = randomBytes(16)) const {
        return HandshakeHello(mode, isClient ? "scripted-phone" : "scripted-host", "Scripted", key.publicKey(),
                              std::move(nonce));
    }
    void sendHello(const HandshakeHello& h) { sendHelloBytes(h.encode()); }
    // Remembers only the latest hello, so derive must run after the hello that the keys should
    // cover and before another one is sent.
    void sendHelloBytes(Bytes bytes) {
        myHello = bytes;
        connection->sendFrame(bytes);
    }

    // Keys from the peer's hello (frames[index]) and our own, as the channel derives them.
    void derive(std::optional<Bytes> psk, std::size_t index = 0) {
        // Throws out_of_range if the other end's hello has not arrived, so drain the queue first.
        peerHelloBytes = frames.at(index);
        peerHello = HandshakeHello::decode(peerHelloBytes);
        shared = key.agree(peerHello->ephemeral);
        // The phone's hello goes first on both ends. When this peer plays the host, that is the
        // received one; swapping them would give the two ends different keys.
        transcript = isClient ? VelCrypto::transcript(myHello, peerHelloBytes)
                              : VelCrypto::transcript(peerHelloBytes, myHello);
        auto keys = VelCrypto::sessionKeys(shared, psk, transcript, isClient);
        // A new cipher starts both counters at zero, matching the channel only if no record has
        // been exchanged yet.
        cipher = std::make_unique<RecordCipher>(keys.send, keys.receive);
    }

    // Takes a raw byte so a test can send types outside MessageType, such as 0x62. A 16-byte nonce
    // becomes 17 bytes of plaintext and, with the 16-byte tag, a 33-byte record.
    void sendRecord(std::uint8_t type, ByteSpan payload) {
        Bytes plaintext{type};
        plaintext.insert(plaintext.end(), payload.begin(), payload.end());
        connection->sendFrame(cipher->seal(plaintext));
    }
    void sendRecord(MessageType type, ByteSpan payload) { sendRecord(rawValue(type), payload); }
    // The plaintext of frames[index]: type byte and payload.
    std::pair<std::uint8_t, Bytes> open(std::size_t index) {
        // Opening advances the receive counter, so open each record once and in order of arrival.
        // In a pairing frames[0] is the plain hello and frames[1] the first record.
        const auto plaintext = cipher->open(frames.at(index));
        return {plaintext.at(0), Bytes(plaintext.begin() + 1, plaintext.end())};
    }
};

// A channel under test joined to a scripted peer.
struct ScriptedLink {
    ManualQueue queue;
    MemoryTransport::Pair link = MemoryTransport::pair(queue);
    std::shared_ptr<SecureChannel> channel;
    ScriptedPeer peer;
    Observed seen;
    std::vector<HandshakeHello> asked;

    // The scripted end takes the opposite role, so it is the client exactly when the channel is
    // the host.
    explicit ScriptedLink(SecureChannel::Role role)
        : channel(SecureChannel::make(FramedConnection::make(std::move(link.first), queue), role)),
          peer(role == SecureChannel::Role::host, FramedConnection::make(std::move(link.second), queue)) {
        seen.watch(*channel);
    }

    void startHost(SecureChannel::HostDecision decision = SecureChannel::HostDecision::accept()) {
        channel->startHost("7f26727889d2c6f4", "Test Host", [this, decision](const HandshakeHello& hello) {
            asked.push_back(hello);
            return decision;
        });
        queue.runUntilIdle();
    }
    void startClient(HandshakeMode mode, std::optional<Bytes> psk) {
        channel->startClient(mode, "phone-id", "Test Phone", std::move(psk));
        // After this the phone's hello is already waiting in peer.frames[0].
        queue.runUntilIdle();
    }
};

}  // namespace vel::testing
