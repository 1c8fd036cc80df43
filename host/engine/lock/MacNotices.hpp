#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/MacNotice.hpp"
#include "platform/power/MachineState.hpp"

#include <memory>

namespace vel {

// What the host tells the streaming phone about this computer that the
// phone's user cannot see: a prompt on its screen, the display being woken,
// the lid closed with no display lit (and whether it runs on battery). Sent
// on every change, never periodically: when a notice is due and when the
// lid's state changes, as announced. Lives on the engine queue, like the
// machine state it reads.
class MacNotices : public std::enable_shared_from_this<MacNotices> {
public:
    MacNotices(std::shared_ptr<Queue> queue, MachineState& machine, EngineLink& link);

    // Sends the current notice to the streaming phone.
    void send();
    void setPrompt(bool up);
    // Any queue (the prompt watch looks on the main one): a prompt came or
    // went, told here on the engine queue while a phone streams, so a
    // finding that arrives after its session left nothing for the next.
    void promptFound(bool up);
    void setLid(bool dark);
    bool lidNoticed() const { return lid_; }
    // A new session starts with nothing noticed.
    void clear();

private:
    std::shared_ptr<Queue> queue_;
    MachineState& machine_;
    std::shared_ptr<EngineLink> link_;
    bool prompt_ = false;
    bool lid_ = false;
};

}  // namespace vel
