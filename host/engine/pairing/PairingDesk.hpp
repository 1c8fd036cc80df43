#pragma once

#include "host/engine/HostSession.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "host/engine/pairing/PairingRequest.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/pairing/HostIdentity.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"
#include "kit/protocol/pairing/PairedDevice.hpp"
#include "kit/protocol/secure/SecureChannel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

class LogLimiter;
class PairedDeviceBook;
class PairingStore;

// Which phones may open a channel, and the pairing the user approves: the
// waiting requests the user interface lists, their answers and expiry, and
// the result each pairing phone is sent once the store has its secret. It
// keeps pairing's own state out of admission, which only hands it hellos,
// pairing channels and their ends. Lives on the engine queue.
class PairingDesk : public std::enable_shared_from_this<PairingDesk> {
public:
    struct Services {
        std::shared_ptr<Queue> queue;  // the engine queue
        std::shared_ptr<PairedDeviceBook> book;
        std::shared_ptr<LogLimiter> limitedLog;
        // The store under the book, for those who read it whole.
        std::shared_ptr<PairingStore> store;
    };
    struct Options {
        HostIdentity identity;
        // Every request is approved at once, and none is shown.
        bool autoApprove = false;
        // False when the identity lasts only until the host stops: a phone
        // paired under it could not find this host again, so every request
        // is refused at once, as one whose pairing could not be saved.
        bool identitySaved = true;
    };
    // Where a newly paired phone can find this host from away.
    struct AwayAddresses {
        std::optional<RelayEndpoint> relay;
        std::optional<std::string> publicAddress;
    };
    // What the desk asks of the engine that admits phones; the engine's
    // link answers. Engine queue.
    class Admission {
    public:
        virtual ~Admission() = default;
        // Whether admission still holds the session with this id.
        virtual bool admitted(const std::string& sessionID) const = 0;
        virtual AwayAddresses away() const = 0;
    };

    // `link` (where the user interface's state changes) and `admission`
    // outlive the desk: the engine owns all three.
    static std::shared_ptr<PairingDesk> make(Services services, Options options, EngineLink& link,
                                             const Admission& admission);

    // What pairing keeps: this host's identity, the paired phones (engine
    // queue) and their store (its own queue, or once that is idle).
    const HostIdentity& identity() const { return options_.identity; }
    PairedDeviceBook& book() const { return *services_.book; }
    PairingStore& store() const { return *services_.store; }

    // A paired phone's session is accepted with its secret, from any path; a
    // pairing only from the local network.
    SecureChannel::HostDecision resolveHello(const HandshakeHello& hello, PathKind path);
    // A pairing channel is open: the user is asked about it (unless every
    // request is approved), and its phone later hears the answer.
    void requestPairing(HostSession& session, const HandshakeHello& hello, const std::string& code);
    // A phone that gives up takes its request off the user's screen, and
    // its place among the waiting ones.
    void sessionClosed(HostSession& session);

private:
    struct PairingAnswer;

    PairingDesk(Services services, Options options, EngineLink& link, const Admission& admission);
    // A refusal carries `refusal` as its reason (a decline unless told).
    void answerPairing(const std::shared_ptr<PairingAnswer>& pairing, bool approve, const char* refusal = nullptr);
    void finishPairing(HostSession& session, const HandshakeHello& hello, bool approve, const char* refusal = nullptr);
    // Accepted with `paired`, else refused for `refusal`.
    void sendPairingResult(HostSession& session, const HandshakeHello& hello, std::optional<PairedDevice> paired,
                           const char* refusal);
    // The phone of a waiting request went away: its request is over.
    // False when it no longer waited.
    bool forgetPairingRequest(const std::string& requestID);
    // The host ends a pairing channel a moment after its result left.
    void closeAfterPairingResult(HostSession& session);
    void addPendingPairing(PairingRequest request);
    void removePendingPairing(const std::string& requestID);
    void publishPairedDevices(std::vector<PairedDevice> devices);

    Services services_;
    Options options_;
    std::shared_ptr<EngineLink> link_;
    const Admission& admission_;
    // Requests waiting for the user's answer, oldest first: exactly those
    // the user interface lists.
    std::vector<std::shared_ptr<PairingAnswer>> waitingPairings_;
};

}  // namespace vel
