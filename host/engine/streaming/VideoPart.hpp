#pragma once

#include "host/engine/displays/DisplayShaping.hpp"
#include "host/engine/input/PointerPlacement.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/SessionPart.hpp"
#include "host/engine/streaming/StreamingSession.hpp"

namespace vel {

// The picture, the sound and the pointer for the streaming phone: they
// start on the displays as shaped for it and follow its settings; a switch
// to another display (or a new shape) starts the picture again there, and
// the host's description and then DisplaySwitched are announced.
class VideoPart final : public SessionPart {
public:
    VideoPart(StreamingSession& media, DisplayShaping& shaping, PointerPlacement& placement, EngineLink& link)
            : media_(media), shaping_(shaping), placement_(placement), link_(link.keep()) {}

    std::vector<MessageType> handles() const override { return {MessageType::requestKeyframe}; }
    void start(const std::shared_ptr<PhoneLink>& phone, const SessionFacts& facts) override;
    void update(const SessionFacts& facts, const std::optional<ClientInfo>& previous) override;
    void handle(MessageType, Bytes) override { media_.requestKeyframe(); }
    // The pointer, the lock screen, the display's hold, the video, the
    // sound and the source.
    void stop(EndReason) override { media_.stop(); }

private:
    StreamingSession& media_;
    DisplayShaping& shaping_;
    PointerPlacement& placement_;
    std::shared_ptr<EngineLink> link_;
};

}  // namespace vel
