#include "host/engine/pairing/PairingDesk.hpp"

#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/LogLimiter.hpp"
#include "kit/protocol/messages/PairingResult.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

#include <chrono>

namespace vel {

namespace {

constexpr double pairingExpiry = 90;
// Requests the user may be asked about at once; any more are refused at
// once, so strangers on the network cannot hold pairing channels open.
constexpr std::size_t waitingPairingLimit = 4;
// The phone ends its pairing channel when the result comes; one that does
// not is closed this long after it left.
constexpr double closeAfterResult = 0.25;
constexpr const char* declinedReason = "Pairing was declined on the computer";
// Nobody declined a request that ran out: the phone's user is told so.
constexpr const char* expiredReason = "No one answered the pairing request on the computer within 90 seconds";
constexpr const char* notSavedReason = "The computer couldn't save the pairing";
// Nor did anyone decline one refused for the requests already waiting.
constexpr const char* tooManyReason = "Too many pairing requests are waiting on the computer; try again later";

Date now() { return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()); }

}  // namespace

// One raised request: what its answer needs, shared by the user's responder
// and the expiry. Touched only on the engine queue.
struct PairingDesk::PairingAnswer {
    std::weak_ptr<HostSession> session;
    HandshakeHello hello;
    std::string requestID;
    bool answered = false;
};

std::shared_ptr<PairingDesk> PairingDesk::make(Services services, Options options, EngineLink& link,
                                               const Admission& admission) {
    std::shared_ptr<PairingDesk> desk(new PairingDesk(std::move(services), std::move(options), link, admission));
    std::weak_ptr<PairingDesk> weak = desk;
    desk->services_.book->setOnChanged([weak](const std::vector<PairedDevice>& devices) {
        if (auto held = weak.lock()) held->publishPairedDevices(devices);
    });
    return desk;
}

PairingDesk::PairingDesk(Services services, Options options, EngineLink& link, const Admission& admission)
    : services_(std::move(services)), options_(std::move(options)), link_(link.keep()), admission_(admission) {}

SecureChannel::HostDecision PairingDesk::resolveHello(const HandshakeHello& hello, PathKind path) {
    if (hello.mode == HandshakeMode::session) {
        // The path plays no part: a paired phone may come from anywhere.
        if (auto device = services_.book->find(hello.id)) return SecureChannel::HostDecision::accept(device->secret);
        services_.limitedLog->write("rejected unknown device", "rejected unknown device " + Log::escaped(hello.name));
        return SecureChannel::HostDecision::reject();
    }
    if (path == PathKind::lan) return SecureChannel::HostDecision::accept();
    services_.limitedLog->write("refused a pairing attempt", "refused a pairing attempt from outside the local network");
    return SecureChannel::HostDecision::reject();
}

void PairingDesk::requestPairing(HostSession& session, const HandshakeHello& hello, const std::string& code) {
    services_.limitedLog->write("pairing request",
                                "pairing request from '" + Log::escaped(hello.name) + "', code " + code);
    if (!options_.identitySaved) {
        services_.limitedLog->write("pairing refused, identity not saved",
                                    "refused the pairing request from '" + Log::escaped(hello.name) +
                                        "': this computer's identity isn't saved");
        finishPairing(session, hello, false, notSavedReason);
        return;
    }
    auto pairing = std::make_shared<PairingAnswer>();
    pairing->session = session.shared_from_this();
    pairing->hello = hello;
    pairing->requestID = VelCrypto::newID();

    std::weak_ptr<PairingDesk> weakDesk = weak_from_this();
    std::weak_ptr<Queue> weakQueue = services_.queue;
    auto respond = [weakDesk, weakQueue, pairing](bool approve) {
        auto queue = weakQueue.lock();
        if (!queue) return;
        queue->async([weakDesk, pairing, approve] {
            if (auto desk = weakDesk.lock()) desk->answerPairing(pairing, approve);
        });
    };

    if (options_.autoApprove) {
        respond(true);
        return;
    }
    // One request per phone: a newer one replaces the one it left behind.
    const auto waiting = waitingPairings_;
    for (const auto& earlier : waiting) {
        if (earlier->hello.id == hello.id) answerPairing(earlier, false);
    }
    if (waitingPairings_.size() >= waitingPairingLimit) {
        services_.limitedLog->write("pairing refused, too many waiting",
                                    "refused the pairing request from '" + Log::escaped(hello.name) +
                                        "': " + std::to_string(waitingPairingLimit) + " requests are already waiting");
        pairing->answered = true;
        finishPairing(session, hello, false, tooManyReason);
        return;
    }
    waitingPairings_.push_back(pairing);
    session.pairingRequestID = pairing->requestID;
    addPendingPairing({pairing->requestID, hello.name, code, respond});
    services_.queue->after(seconds(pairingExpiry), [weakDesk, pairing] {
        auto desk = weakDesk.lock();
        if (!desk) return;
        // Said only while the phone still waits: one that gave up has gone.
        if (!pairing->answered && pairing->session.lock())
            Log::engine("pairing request from '" + Log::escaped(pairing->hello.name) + "' expired");
        desk->answerPairing(pairing, false, expiredReason);
    });
}

void PairingDesk::sessionClosed(HostSession& session) {
    if (!session.pairingRequestID) return;
    if (forgetPairingRequest(*session.pairingRequestID)) removePendingPairing(*session.pairingRequestID);
    session.pairingRequestID.reset();
}

void PairingDesk::answerPairing(const std::shared_ptr<PairingAnswer>& pairing, bool approve, const char* refusal) {
    // A second click, an answer after the expiry, or the expiry after an
    // answer: only the first counts.
    if (pairing->answered) return;
    pairing->answered = true;
    // One approved at once was never listed.
    if (std::erase(waitingPairings_, pairing) > 0) removePendingPairing(pairing->requestID);
    auto session = pairing->session.lock();
    if (!session || !admission_.admitted(session->id)) return;  // the phone gave up
    session->pairingRequestID.reset();
    finishPairing(*session, pairing->hello, approve, refusal);
}

void PairingDesk::finishPairing(HostSession& session, const HandshakeHello& hello, bool approve, const char* refusal) {
    if (!approve) {
        sendPairingResult(session, hello, std::nullopt, refusal ? refusal : declinedReason);
        return;
    }
    // The result leaves only once the store has the pairing: a phone told
    // it is paired would otherwise hold a secret this host does not know.
    PairedDevice device{hello.id, hello.name, VelCrypto::newSecret(), now(), std::nullopt};
    std::weak_ptr<PairingDesk> weak = weak_from_this();
    std::weak_ptr<HostSession> weakSession = session.shared_from_this();
    services_.book->save(device, [weak, weakSession, hello, device](bool saved) mutable {
        auto desk = weak.lock();
        auto target = weakSession.lock();
        if (desk && target && desk->admission_.admitted(target->id)) {
            if (saved) {
                desk->sendPairingResult(*target, hello, std::move(device), nullptr);
            } else {
                desk->sendPairingResult(*target, hello, std::nullopt, notSavedReason);
            }
        }
        crypto::wipe(device.secret);
    });
    crypto::wipe(device.secret);
}

void PairingDesk::sendPairingResult(HostSession& session, const HandshakeHello& hello,
                                    std::optional<PairedDevice> paired, const char* refusal) {
    PairingResult result;
    result.hostName = options_.identity.hostName;
    if (paired) {
        result.accepted = true;
        result.hostID = options_.identity.hostID;
        result.secret = std::move(paired->secret);
        auto away = admission_.away();
        result.relay = std::move(away.relay);
        result.publicAddress = std::move(away.publicAddress);
    } else {
        result.reason = refusal;
    }
    session.channel->sendOnQueue(MessageType::pairingResult, VelJSON::encode(result));
    crypto::wipe(result.secret);
    if (result.accepted) Log::engine("paired with '" + Log::escaped(hello.name) + "'");
    closeAfterPairingResult(session);
}

bool PairingDesk::forgetPairingRequest(const std::string& requestID) {
    return std::erase_if(waitingPairings_, [&](const std::shared_ptr<PairingAnswer>& pairing) {
        if (pairing->requestID != requestID) return false;
        pairing->answered = true;
        return true;
    }) > 0;
}

void PairingDesk::closeAfterPairingResult(HostSession& session) {
    // Without a bye: the phone shows the result it just read, and a bye
    // behind it would take its place there.
    std::weak_ptr<HostSession> weak = session.shared_from_this();
    services_.queue->after(seconds(closeAfterResult), [weak] {
        if (auto target = weak.lock()) target->channel->fail(nullptr);
    });
}

void PairingDesk::addPendingPairing(PairingRequest request) {
    link_->publish([request = std::move(request)](EngineState& shown) { shown.pendingPairings.push_back(request); });
}

void PairingDesk::removePendingPairing(const std::string& requestID) {
    link_->publish([requestID](EngineState& shown) {
        std::erase_if(shown.pendingPairings, [&](const PairingRequest& r) { return r.id == requestID; });
    });
}

void PairingDesk::publishPairedDevices(std::vector<PairedDevice> devices) {
    link_->publish([devices = std::move(devices)](EngineState& shown) { shown.pairedDevices = devices; });
}

}  // namespace vel
