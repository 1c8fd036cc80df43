/*
 * Takes one connection from plaintext hellos to sealed records. startClient or startHost moves the
 * phase from idle to hello; handleFrame then sends each frame to handleHello or handleRecord by
 * phase. In both roles a good hello leads to deriveKeys, after which a session is established at
 * once, while a pairing first swaps nonces as sealed records. Failures end in finish, which sets
 * closed_; as a callback or a send may close the channel midway, later steps test closed_ again.
 */
#include "kit/protocol/secure/SecureChannel.hpp"

#include "kit/protocol/messages/ByeInfo.hpp"
#include "kit/base/QueueAffinity.hpp"

#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/protocol/VelProtocol.hpp"

namespace vel {

// --- Failure -----------------------------------------------------------------

SecureChannel::Failure SecureChannel::Failure::versionMismatch(std::int64_t version) {
    // The number is kept as a field beside the text because operator== compares it: mismatches for
    // versions 2 and 3 are different failures.
    Failure f(Code::versionMismatch, "incompatible version " + std::to_string(version));
    f.version = version;
    return f;
}

// std::to_string promotes the byte to an int, so 7 appears as the digit 7 and not as a control
// character.
SecureChannel::Failure SecureChannel::Failure::unknownMessage(std::uint8_t byte) {
    Failure f(Code::unknownMessage, "unknown message " + std::to_string(byte));
    f.byte = byte;
    return f;
}

// One code covers a hello that does not decode, a wrong mode, an oversized early frame, a failed
// key agreement and a bad pairing nonce, so the error alone does not tell which check failed.
SecureChannel::Failure SecureChannel::Failure::badHello() { return Failure(Code::badHello, "unexpected handshake"); }

// answerHello uses this both for a refusal by the resolver and for a session accepted without a
// key.
SecureChannel::Failure SecureChannel::Failure::rejected() {
    return Failure(Code::rejected, "the computer doesn't recognize this device");
}

SecureChannel::Failure SecureChannel::Failure::decryptFailed() {
    return Failure(Code::decryptFailed, "couldn't decrypt (wrong pairing key)");
}

// --- life --------------------------------------------------------------------

std::shared_ptr<SecureChannel> SecureChannel::make(std::shared_ptr<FramedConnection> framed, Role role) {
    // make_shared needs a public constructor; the private Passkey type steers callers to this
    // function, which gives the shared ownership that shared_from_this relies on.
    return std::make_shared<SecureChannel>(Passkey{}, std::move(framed), role);
}

// Each channel generates its own key pair. The public half goes into our hello and agree uses the
// private half, so both must come from this one object.
SecureChannel::SecureChannel(Passkey, std::shared_ptr<FramedConnection> framed, Role role)
    : framed_(std::move(framed)), role_(role), ephemeral_(crypto::X25519PrivateKey::generate()) {}

void SecureChannel::startClient(HandshakeMode mode, std::string deviceID, std::string deviceName,
                                std::optional<Bytes> psk) {
    queue().async([self = shared_from_this(), mode, deviceID = std::move(deviceID),
                   deviceName = std::move(deviceName), psk = std::move(psk)]() mutable {
        // Leaving idle below is what makes a second start do nothing.
        if (self->closed_ || self->phase_ != Phase::idle) return;
        self->mode_ = mode;
        // A keyless session would be keyed with zeros: anyone could take part.
        if (mode == HandshakeMode::session && (!psk || psk->empty())) {
            self->fail(Failure::badHello());
            return;
        }
        if (mode == HandshakeMode::session) self->psk_ = std::move(psk);
        // The encoded bytes are kept because deriveKeys hashes them into the transcript: they must
        // be exactly the bytes the host received.
        self->myHelloBytes_ = HandshakeHello(mode, std::move(deviceID), std::move(deviceName),
                                             self->ephemeral_.publicKey(), randomBytes(16))
                                  .encode();
        // The phase changes before the handlers go in, since a buffered frame may arrive at once
        // and handleFrame drops what comes in idle.
        self->phase_ = Phase::hello;
        self->installHandlers();
        self->waitForTransport();
    });
}

void SecureChannel::startHost(std::string lanTag, std::string hostName, Resolver resolver) {
    queue().async([self = shared_from_this(), lanTag = std::move(lanTag), hostName = std::move(hostName),
                   resolver = std::move(resolver)]() mutable {
        if (self->closed_ || self->phase_ != Phase::idle) return;
        // Both must be set before any frame can arrive: answerHello returns without a word when
        // either is missing.
        self->hostIdentity_ = {std::move(lanTag), std::move(hostName)};
        self->resolver_ = std::move(resolver);
        self->phase_ = Phase::hello;
        self->installHandlers();
        self->waitForTransport();
    });
}

void SecureChannel::installHandlers() {
    if (closed_) return;
    if (framed_->isClosed()) {
        // It ended before we were listening; its own reason is gone.
        finish(makeError(FramedConnection::Failure::closedByPeer()));
        return;
    }
    // Until the channel is established nothing the peer sends may exceed a
    // hello, so an unauthenticated peer cannot make the connection buffer a
    // full-size frame first.
    framed_->setMaxFrameSize(static_cast<std::int64_t>(maxHelloSize));
    // The close handler first: frames already buffered are delivered as soon
    // as the frame handler is set, and they may fail the channel.
    framed_->setOnClose([weak = weak_from_this()](ErrorPtr error) {
        if (auto self = weak.lock()) self->finish(std::move(error));
    });
    receiveFrames();
}

void SecureChannel::receiveFrames() {
    // The channel owns the connection, so a strong pointer in this handler would form a cycle and
    // neither would be freed.
    framed_->setOnFrame([weak = weak_from_this()](Bytes frame) {
        if (auto self = weak.lock()) self->handleFrame(std::move(frame));
    });
}

void SecureChannel::holdMessages(bool hold) {
    VEL_ON_QUEUE(framed_->queue());
    // Resuming before the start would install a frame handler ahead of installHandlers, which has
    // to set the size limit and the close handler first.
    if (closed_ || phase_ == Phase::idle) return;
    // The connection keeps what arrives while no one takes its frames, and
    // hands it on, in order, once someone does again.
    if (hold) {
        framed_->setOnFrame(nullptr);
    } else {
        receiveFrames();
    }
}

void SecureChannel::waitForTransport() {
    if (closed_) return;
    if (framed_->isReady()) {
        transportReady();
        return;
    }
    // The handler is set before start, so readiness reported during that call is not missed.
    framed_->setOnReady([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->transportReady();
    });
    framed_->start();
}

void SecureChannel::transportReady() {
    if (closed_) return;
    if (auto handler = onTransportReady_) (*handler)();
    // The handler just called may have closed the channel; no hello may follow then.
    if (closed_) return;
    // The host speaks only when spoken to.
    if (role_ == Role::client) framed_->sendFrame(myHelloBytes_);
}

// --- receiving ---------------------------------------------------------------

void SecureChannel::handleFrame(Bytes frame) {
    VEL_ON_QUEUE(framed_->queue());
    if (closed_) return;
    // Checked here as well as in the connection, so the limit also holds for frames taken in
    // before it was lowered. It covers the pairing nonce record too: 16384 bytes pass, 16385 fail.
    if (phase_ != Phase::established && frame.size() > maxHelloSize) {
        fail(Failure::badHello());
        return;
    }
    switch (phase_) {
        case Phase::idle: return;
        case Phase::hello: handleHello(frame); return;
        // Both phases carry sealed records; handleRecord opens them the same way and tells the
        // phases apart afterwards.
        case Phase::pairNonce:
        case Phase::established: handleRecord(std::move(frame)); return;
    }
}

void SecureChannel::handleHello(const Bytes& frame) {
    auto hello = HandshakeHello::decode(frame);
    if (!hello) {
        fail(Failure::badHello());
        return;
    }
    // Tested before the mode and the key, so a peer of another version is reported as such and not
    // as a bad hello.
    if (hello->v != VelProtocol::version) {
        fail(Failure::versionMismatch(hello->v));
        return;
    }
    if (role_ == Role::client) {
        // The mode decides the salt and whether nonces are exchanged, so the host must answer in
        // the one we asked for.
        if (hello->mode != mode_) {
            fail(Failure::badHello());
            return;
        }
        auto shared = agree(*hello);
        if (!shared) return;
        // The client passes its own hello first and answerHello passes the received one first, so
        // both sides hash the same transcript. The raw frame is used because encoding the decoded
        // hello again might give other bytes.
        deriveKeys(*hello, std::move(*shared), myHelloBytes_, frame);
        return;
    }
    answerHello(*hello, frame);
}

void SecureChannel::answerHello(const HandshakeHello& hello, const Bytes& frame) {
    if (!resolver_ || !hostIdentity_) return;
    const auto resolver = resolver_;
    auto decision = resolver(hello);
    // The resolver is the caller's code and may have closed the channel.
    if (closed_) return;
    if (!decision.accepted) {
        fail(Failure::rejected());
        return;
    }
    // Without a key a session would be keyed with zeros, open to anyone who
    // knows a device identifier.
    if (hello.mode == HandshakeMode::session && (!decision.key || decision.key->empty())) {
        fail(Failure::rejected());
        return;
    }
    mode_ = hello.mode;
    if (mode_ == HandshakeMode::session) psk_ = std::move(decision.key);
    // A bad key is found before we say anything.
    auto shared = agree(hello);
    if (!shared) return;

    Bytes nonce;
    if (mode_ == HandshakeMode::pair) {
        // Commit to our nonce now and reveal it only after the phone has
        // sent its own: neither side can then steer the code.
        myPairNonce_ = randomBytes(pairNonceSize);
        // Our hello carries only the commitment; the nonce itself stays in myPairNonce_ until
        // handlePairNonce sends it.
        nonce = VelCrypto::nonceCommitment(myPairNonce_);
    } else {
        nonce = randomBytes(16);
    }
    myHelloBytes_ = HandshakeHello(mode_, hostIdentity_->first, hostIdentity_->second, ephemeral_.publicKey(),
                                   std::move(nonce))
                        .encode();
    // The hello has to leave before deriveKeys: in a session that calls the established handler,
    // and a record sent from there would reach the phone before the hello it needs for its keys.
    framed_->sendFrame(myHelloBytes_);
    if (closed_) return;
    deriveKeys(hello, std::move(*shared), frame, myHelloBytes_);
}

// An empty result means the channel has already been failed, so callers just return.
std::optional<Bytes> SecureChannel::agree(const HandshakeHello& peer) {
    try {
        return ephemeral_.agree(peer.ephemeral);
    } catch (const crypto::CryptoError&) {
        fail(Failure::badHello());
        return std::nullopt;
    }
}

void SecureChannel::deriveKeys(const HandshakeHello& peer, Bytes shared, ByteSpan clientHello, ByteSpan hostHello) {
    try {
        auto transcript = VelCrypto::transcript(clientHello, hostHello);
        // The conditional yields a temporary copy of psk_, which the reference keeps alive to the
        // end of the block. A pairing passes no key.
        const auto& salt = mode_ == HandshakeMode::session ? psk_ : std::nullopt;
        auto keys = VelCrypto::sessionKeys(shared, salt, transcript, role_ == Role::client);
        cipher_ = std::make_unique<RecordCipher>(keys.send, keys.receive);
        // The keys are wiped only once the cipher has been built from them.
        crypto::wipe(keys.send);
        crypto::wipe(keys.receive);
        if (mode_ == HandshakeMode::session) {
            crypto::wipe(shared);
            // Set before establish, so the established handler can already read peerHello.
            peerHello_ = peer;
            establish();
            return;
        }
        // In a pairing the peer's hello stays pending, and peerHello empty, until the nonces have
        // been checked. The secret and transcript are kept because the code is derived from them
        // later.
        pendingPeerHello_ = peer;
        sharedSecret_ = std::move(shared);
        transcript_ = std::move(transcript);
    } catch (const crypto::CryptoError&) {
        fail(Failure::badHello());
        return;
    }
    phase_ = Phase::pairNonce;
    // The client reveals its nonce first. The host, already bound by its commitment, answers from
    // handlePairNonce.
    if (role_ == Role::client) {
        myPairNonce_ = randomBytes(pairNonceSize);
        sendSealed(MessageType::pairNonce, myPairNonce_);
    }
}

void SecureChannel::handleRecord(Bytes record) {
    // Opened where it lies, the record becomes the message's payload.
    std::uint8_t byte = 0;
    try {
        // A missing cipher is handled like a record that does not open, through the catch below.
        if (!cipher_) throw RecordCipher::Failure(RecordCipher::Failure::Code::tooShort);
        // Removes the type byte and the tag: a 33-byte nonce record (1 type byte, 16 nonce bytes,
        // 16 tag bytes) leaves 16 bytes in `record`.
        byte = cipher_->openInPlace(record);
    } catch (const std::exception&) {
        fail(Failure::decryptFailed());
        return;
    }
    if (phase_ == Phase::pairNonce) {
        handlePairNonce(byte, std::move(record));
        return;
    }
    // Set before the type is looked at, because a record that opens proves the peer holds the keys
    // even if its type is unknown here.
    authenticated_ = true;
    const auto type = messageType(byte);
    // Unknown types may come from a newer peer; the nonce exchange is over.
    if (!type || *type == MessageType::pairNonce) return;
    // The local shared pointer keeps the function alive while it runs, even if it closes the
    // channel and finish resets onMessage_.
    if (auto handler = onMessage_) (*handler)(*type, std::move(record));
}

void SecureChannel::handlePairNonce(std::uint8_t byte, Bytes nonce) {
    // The first record of a pairing must be the nonce; any other type, even a valid one, ends the
    // attempt.
    if (byte != rawValue(MessageType::pairNonce) || nonce.size() != pairNonceSize) {
        fail(Failure::badHello());
        return;
    }
    try {
        if (role_ == Role::host) {
            // The phone's nonce is already in hand here, so revealing ours can no longer influence
            // it. On false the channel is closed and finish has wiped the secrets.
            if (!sendSealed(MessageType::pairNonce, myPairNonce_)) return;
            revealedPairNonce_ = true;
            // Client nonce first, host nonce second, in both roles; swapped on one side, the two
            // users would see different codes.
            pairingCode_ = VelCrypto::pairingCode(sharedSecret_, transcript_, nonce, myPairNonce_);
        } else {
            // The host must reveal exactly what it committed to.
            if (!constantTimeEqual(VelCrypto::nonceCommitment(nonce), pendingPeerHello_->nonce)) {
                fail(Failure::badHello());
                return;
            }
            pairingCode_ = VelCrypto::pairingCode(sharedSecret_, transcript_, myPairNonce_, nonce);
        }
    } catch (const crypto::CryptoError&) {
        fail(Failure::badHello());
        return;
    }
    // The code was the last use of the secret and our nonce.
    crypto::wipe(sharedSecret_);
    crypto::wipe(myPairNonce_);
    peerHello_ = std::move(pendingPeerHello_);
    // A moved-from optional still counts as holding a value, so it is emptied explicitly.
    pendingPeerHello_.reset();
    authenticated_ = true;
    establish();
}

void SecureChannel::establish() {
    VEL_ON_QUEUE(framed_->queue());
    phase_ = Phase::established;
    // The hello-sized limit is lifted before the handler runs, as full-size messages may follow
    // from here on.
    framed_->setMaxFrameSize(VelProtocol::maxFrameSize);
    // Set before the handler is called, or a sendOnQueue from inside it would be dropped.
    established_ = true;
    if (auto handler = onEstablished_) (*handler)();
}

// --- sending -----------------------------------------------------------------

void SecureChannel::send(MessageType type, Bytes payload) {
    // Whether the message is dropped is decided when the task runs, so one sent just before
    // establishment still goes out if the channel is established by then.
    queue().async([self = shared_from_this(), type, payload = std::move(payload)] {
        self->sendOnQueue(type, payload);
    });
}

void SecureChannel::sendOnQueue(MessageType type, ByteSpan payload) {
    VEL_ON_QUEUE(framed_->queue());
    if (closed_ || !established_ || !cipher_) return;
    sendSealed(type, payload);
}

// Checks neither closed_ nor established_, because the nonce exchange sends through it before
// establishment; the caller must make sure cipher_ exists. False means the channel is closed.
bool SecureChannel::sendSealed(MessageType type, ByteSpan payload) {
    // The record is sealed straight into the frame behind its length prefix,
    // so the payload is copied once, by the cipher.
    constexpr std::size_t header = 4;
    Bytes frame;
    // Room for the whole frame at once, so sealing need not reallocate: a 10-byte payload takes 4
    // + 1 + 10 + 16 = 31 bytes.
    frame.reserve(header + 1 + payload.size() + RecordCipher::tagSize);
    const std::uint8_t head[1] = {rawValue(type)};
    try {
        cipher_->sealInto(head, payload, frame, header);
    } catch (const RecordCipher::Failure& failure) {
        fail(makeError(failure));
        return false;
    } catch (const crypto::CryptoError& error) {
        fail(makeError(error));
        return false;
    }
    // The big-endian length leaves out the prefix itself: a 31-byte frame gives 27, written as 00
    // 00 00 1B.
    const auto length = static_cast<std::uint32_t>(frame.size() - header);
    frame[0] = static_cast<std::uint8_t>(length >> 24);
    frame[1] = static_cast<std::uint8_t>(length >> 16);
    frame[2] = static_cast<std::uint8_t>(length >> 8);
    frame[3] = static_cast<std::uint8_t>(length);
    // Sent raw because the prefix is already in place, unlike the hellos that go through
    // sendFrame.
    framed_->sendRaw(std::move(frame));
    return !closed_;
}

// --- closing -----------------------------------------------------------------

void SecureChannel::close(std::string reason, std::function<void()> gone) {
    queue().async([self = shared_from_this(), reason = std::move(reason), gone = std::move(gone)]() mutable {
        self->closeWithBye(reason);
        // Reached on a closed channel too, where closeWithBye returns at once.
        if (gone) self->framed_->whenClosed(std::move(gone));
    });
}

void SecureChannel::closeWithBye(const std::string& reason) {
    if (closed_) return;
    // Before establishment this drops the bye, yet the delayed close below still follows.
    sendOnQueue(MessageType::bye, VelJSON::encode(ByeInfo{reason}));
    // The timer holds the channel alive until it fires. If the channel ended sooner, finish
    // returns at its first check.
    queue().after(seconds(0.25), [self = shared_from_this()] { self->finish(nullptr); });
}

void SecureChannel::fail(ErrorPtr error) { finish(std::move(error)); }

void SecureChannel::finish(ErrorPtr error) {
    VEL_ON_QUEUE(framed_->queue());
    if (closed_) return;
    // An oversized frame before establishment is a bad hello, whichever layer saw it first.
    if (const auto* framing = errorAs<FramedConnection::Failure>(error);
        framing && framing->code == FramedConnection::Failure::Code::frameTooLarge && phase_ != Phase::established) {
        error = makeError(Failure::badHello());
    }
    // Clearing the handlers or running the close handler may release the last outside owner; this
    // reference keeps the members valid to the end. Locking the weak pointer gives null where
    // shared_from_this would throw.
    auto keepAlive = weak_from_this().lock();
    // Set before the connection is closed, so a close callback that comes back into finish stops
    // at the check above.
    closed_ = true;
    established_ = false;
    crypto::wipe(sharedSecret_);
    crypto::wipe(myPairNonce_);
    framed_->close(error);
    // Taken out first, so it runs at most once and after the other handlers are released, along
    // with whatever they captured.
    auto onClose = std::move(onClose_);
    onClose_ = nullptr;
    onMessage_ = nullptr;
    onEstablished_ = nullptr;
    if (onClose) (*onClose)(std::move(error));
}

// --- callbacks ---------------------------------------------------------------

void SecureChannel::setOnEstablished(EstablishedHandler handler) {
    if (closed_) return;
    // An empty function is stored as null, so call sites need to test only the pointer.
    onEstablished_ = handler ? std::make_shared<const EstablishedHandler>(std::move(handler)) : nullptr;
}

void SecureChannel::setOnTransportReady(TransportReadyHandler handler) {
    onTransportReady_ = handler ? std::make_shared<const TransportReadyHandler>(std::move(handler)) : nullptr;
}

void SecureChannel::setOnMessage(MessageHandler handler) {
    if (closed_) return;
    onMessage_ = handler ? std::make_shared<const MessageHandler>(std::move(handler)) : nullptr;
}

void SecureChannel::setOnClose(CloseHandler handler) {
    // A handler set after the close is dropped uncalled; a late caller has to ask isClosed.
    if (closed_) return;
    onClose_ = handler ? std::make_shared<const CloseHandler>(std::move(handler)) : nullptr;
}

}  // namespace vel
