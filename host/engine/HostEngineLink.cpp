/*
 * Carries the parts' requests to the engine, locking it for the length of each call. Some act on
 * the engine at once, while publish and sendLater hop to the main and engine queues and return
 * before their work has run. Once the engine is gone, questions get empty answers and requests
 * other than log are dropped.
 */
#include "host/engine/HostEngineLink.hpp"

#include "host/engine/HostEngine.hpp"
#include "host/engine/reach/AwayReach.hpp"
#include "kit/base/Log.hpp"

namespace vel {

// The pointer doesn't own the session: use it at once and don't store it.
HostSession* HostEngineLink::streaming() const {
    const auto engine = engine_.lock();
    return engine ? engine->streaming().get() : nullptr;
}

bool HostEngineLink::sendToStreaming(MessageType type, ByteSpan payload) {
    auto* phone = streaming();
    if (!phone) return false;
    phone->channel->sendOnQueue(type, payload);
    return true;
}

void HostEngineLink::logLimited(std::string_view kind, const std::string& line) {
    if (auto engine = engine_.lock()) engine->logLimited(kind, line);
}

void HostEngineLink::log(const std::string& line) { Log::engine(line); }

void HostEngineLink::publish(std::function<void(EngineState&)> change) {
    if (auto engine = engine_.lock()) {
        engine->onMain([change = std::move(change)](HostEngine& main) { main.publish(change); });
    }
}

EngineState HostEngineLink::shown() const {
    const auto engine = engine_.lock();
    return engine ? engine->state.get() : EngineState{};
}

// The phone is looked up when the work runs, so the payload goes to whichever session is streaming
// then, or nowhere.
void HostEngineLink::sendLater(MessageType type, Bytes payload) {
    if (auto engine = engine_.lock()) {
        engine->enqueue([type, payload = std::move(payload)](HostEngine& e) {
            if (const auto& phone = e.streaming()) phone->channel->sendOnQueue(type, payload);
        });
    }
}

bool HostEngineLink::admitted(const std::string& sessionID) const {
    const auto engine = engine_.lock();
    return engine && engine->sessions().count(sessionID) > 0;
}

PairingDesk::AwayAddresses HostEngineLink::away() const {
    const auto engine = engine_.lock();
    if (!engine) return {};
    const auto& reach = engine->parts().get<AwayReach>();
    return {reach.advertisedRelay(), reach.publicAddress()};
}

}  // namespace vel
