#pragma once

#include "host/engine/pairing/PairingDesk.hpp"
#include "host/engine/session/EngineLink.hpp"

#include <memory>

namespace vel {

class HostEngine;

// The engine's side of what its parts may ask: it owns the facts board and
// the event board, and reaches the engine through a weak hold, so work a
// part leaves on another queue finds nothing once the engine is gone. The
// engine and every part share it. It also answers what the pairing desk
// asks of admission.
class HostEngineLink final : public EngineLink,
                             public PairingDesk::Admission,
                             public std::enable_shared_from_this<HostEngineLink> {
public:
    explicit HostEngineLink(std::weak_ptr<HostEngine> engine) : engine_(std::move(engine)) {}

    FactsBoard& board() { return board_; }

    SessionFacts facts() const override { return board_.now(); }
    HostSession* streaming() const override;
    bool sendToStreaming(MessageType type, ByteSpan payload) override;
    void logLimited(std::string_view kind, const std::string& line) override;
    EventBoard& events() override { return events_; }
    void log(const std::string& line) override;
    void publish(std::function<void(EngineState&)> change) override;
    EngineState shown() const override;
    void sendLater(MessageType type, Bytes payload) override;
    std::shared_ptr<EngineLink> keep() override { return shared_from_this(); }

    bool admitted(const std::string& sessionID) const override;
    PairingDesk::AwayAddresses away() const override;

private:
    std::weak_ptr<HostEngine> engine_;
    FactsBoard board_;
    EventBoard events_;
};

}  // namespace vel
