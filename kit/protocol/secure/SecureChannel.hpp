#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Error.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/protocol/messages/MessageType.hpp"
#include "kit/protocol/secure/CryptoPrimitives.hpp"
#include "kit/protocol/secure/HandshakeHello.hpp"
#include "kit/protocol/secure/RecordCipher.hpp"
#include "kit/protocol/transport/ConnectionError.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// An authenticated, encrypted channel of typed messages over one framed
// connection. The phone side (client) speaks first with its hello, the host
// answers; from then on every frame is one sealed record whose plaintext is
// a message type byte and its payload.
//
// In pair mode the host's hello carries only a commitment to its nonce; the
// nonces themselves cross as the first sealed records, and the pairing code
// covers both. In session mode a pre-shared key is required on both sides.
//
// Lives on its connection's queue: start, send and close may be called from
// any thread and hop there; everything else (callbacks, reads, fail,
// sendOnQueue) happens on that queue. Always owned through a shared_ptr.
class SecureChannel : public std::enable_shared_from_this<SecureChannel> {
    struct Passkey {};

public:
    enum class Role { client, host };

    class Failure : public Error {
    public:
        enum class Code { versionMismatch, unknownMessage, badHello, rejected, decryptFailed };

        static Failure versionMismatch(std::int64_t version);
        static Failure unknownMessage(std::uint8_t byte);
        static Failure badHello();
        static Failure rejected();
        static Failure decryptFailed();

        Code code;
        std::int64_t version = 0;  // versionMismatch: the peer's "v"
        std::uint8_t byte = 0;     // unknownMessage: the type byte

        friend bool operator==(const Failure& a, const Failure& b) {
            return a.code == b.code && a.version == b.version && a.byte == b.byte;
        }

    private:
        Failure(Code code, const std::string& description) : Error(description), code(code) {}
    };

    // The resolver's verdict on a phone's hello.
    struct HostDecision {
        bool accepted = false;
        std::optional<Bytes> key;  // the pairing secret; none for a pairing

        static HostDecision accept(std::optional<Bytes> key = std::nullopt) { return {true, std::move(key)}; }
        static HostDecision reject() { return {false, std::nullopt}; }
    };
    using Resolver = std::function<HostDecision(const HandshakeHello&)>;

    using EstablishedHandler = std::function<void()>;
    using TransportReadyHandler = std::function<void()>;
    using MessageHandler = std::function<void(MessageType type, Bytes payload)>;
    using CloseHandler = std::function<void(ErrorPtr error)>;

    // A hello larger than this fails the channel before it is parsed.
    static constexpr std::size_t maxHelloSize = 16 * 1024;
    static constexpr std::size_t pairNonceSize = 16;

    static std::shared_ptr<SecureChannel> make(std::shared_ptr<FramedConnection> framed, Role role);
    SecureChannel(Passkey, std::shared_ptr<FramedConnection> framed, Role role);
    SecureChannel(const SecureChannel&) = delete;
    SecureChannel& operator=(const SecureChannel&) = delete;

    // Client: sends the hello once the transport is ready. A session without
    // a key is refused (the channel closes with badHello, sending nothing);
    // a key given for a pairing is ignored.
    void startClient(HandshakeMode mode, std::string deviceID, std::string deviceName, std::optional<Bytes> psk);
    // Host: waits for the phone's hello and asks the resolver about it. An
    // acceptance without a key for a session counts as a refusal.
    void startHost(std::string lanTag, std::string hostName, Resolver resolver);

    // Sealed and sent once established; dropped silently before that and
    // after closing.
    void send(MessageType type, Bytes payload);
    // The value's JSON (empty when it cannot be written).
    template <typename T>
    void sendJSON(MessageType type, const T& value) {
        send(type, VelJSON::encode(value));
    }
    void sendOnQueue(MessageType type, ByteSpan payload);

    // Sends a bye with the reason (when established), then closes cleanly
    // 0.25 s later; the channel works normally until then. `gone`, when
    // given, runs on the queue once the connection is over for good: the
    // bye and what went before it have left and the peer finished, or the
    // connection failed or its wait ran out. Also after an earlier close.
    void close(std::string reason, std::function<void()> gone = {});
    // Closes at once with `error`; the peer only sees its connection end.
    void fail(ErrorPtr error);
    void fail(const Failure& failure) { fail(makeError(failure)); }

    void setOnEstablished(EstablishedHandler handler);
    void setOnTransportReady(TransportReadyHandler handler);
    void setOnMessage(MessageHandler handler);
    void setOnClose(CloseHandler handler);
    // Stops (true) or resumes handing on what the peer sends, in order; a
    // held channel's connection reads no further than one largest frame.
    void holdMessages(bool hold);

    Role role() const { return role_; }
    HandshakeMode mode() const { return mode_; }
    const std::optional<HandshakeHello>& peerHello() const { return peerHello_; }
    // Pair mode only, from establishment on; kept after the close.
    const std::optional<std::string>& pairingCode() const { return pairingCode_; }
    bool isEstablished() const { return established_; }
    bool isClosed() const { return closed_; }
    // The peer proved it holds the keys: a record from it opened (session
    // mode) or the nonce exchange completed (pair mode). A channel that
    // closes without it never had a real peer; it stays set after the close.
    bool isAuthenticated() const { return authenticated_; }
    // Host, pair mode: this side revealed its nonce, so the peer could
    // compute the code; every such channel is a pairing attempt the user
    // must be able to see, also when the peer walks away right after.
    bool hasRevealedPairNonce() const { return revealedPairNonce_; }
    Queue& queue() const { return framed_->queue(); }
    std::int64_t bytesInFlight() const { return framed_->bytesInFlight(); }
    std::int64_t bytesReceived() const { return framed_->bytesReceived(); }

private:
    enum class Phase { idle, hello, pairNonce, established };

    void installHandlers();
    void receiveFrames();
    void waitForTransport();
    void transportReady();
    void handleFrame(Bytes frame);
    void handleHello(const Bytes& frame);
    void answerHello(const HandshakeHello& hello, const Bytes& frame);
    std::optional<Bytes> agree(const HandshakeHello& peer);
    void deriveKeys(const HandshakeHello& peer, Bytes shared, ByteSpan clientHello, ByteSpan hostHello);
    void handleRecord(Bytes record);
    void handlePairNonce(std::uint8_t byte, Bytes nonce);
    void establish();
    bool sendSealed(MessageType type, ByteSpan payload);
    void closeWithBye(const std::string& reason);
    void finish(ErrorPtr error);

    std::shared_ptr<FramedConnection> framed_;
    Role role_;
    HandshakeMode mode_ = HandshakeMode::session;
    Phase phase_ = Phase::idle;
    std::optional<HandshakeHello> peerHello_;
    std::optional<std::string> pairingCode_;
    bool established_ = false;
    bool closed_ = false;
    bool authenticated_ = false;
    bool revealedPairNonce_ = false;
    std::shared_ptr<const EstablishedHandler> onEstablished_;
    std::shared_ptr<const TransportReadyHandler> onTransportReady_;
    std::shared_ptr<const MessageHandler> onMessage_;
    std::shared_ptr<const CloseHandler> onClose_;

    std::unique_ptr<RecordCipher> cipher_;
    crypto::X25519PrivateKey ephemeral_;
    Bytes myHelloBytes_;
    std::optional<Bytes> psk_;
    std::optional<std::pair<std::string, std::string>> hostIdentity_;  // LAN tag, host name
    Resolver resolver_;

    // Between key derivation and the end of the nonce exchange (pair mode).
    std::optional<HandshakeHello> pendingPeerHello_;
    Bytes sharedSecret_;
    Bytes transcript_;
    Bytes myPairNonce_;
};

}  // namespace vel
