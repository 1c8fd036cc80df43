#pragma once

#include "host/engine/HostSession.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "kit/protocol/messages/HostInfo.hpp"
#include "platform/power/MachineState.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vel {

class AwayReach;
class DisplayList;
class DisplayShaping;
class StreamingSession;

// What the host tells a phone about itself (its name, displays, picture,
// permissions, reach and lock), told to the streaming phone again whenever
// any of it changes, and the streaming session as the user interface shows
// it. Reads the parts it describes and the facts as they stand; holds no
// state of its own. It follows what another part announces changed (the
// description, the encoder, a display server ready again) by itself.
// Lives on the engine queue.
class HostDescription {
public:
    struct Services {
        std::string hostName;
        // A test pattern stands in for the desktop; dry-run input posts nothing.
        bool testPattern = false;
        bool dryRunInput = false;
        std::function<bool()> screenRecordingGranted;
        std::function<bool()> accessibilityGranted;
        std::function<std::optional<std::string>()> localIPv4Address;
    };
    // The parts it describes, all made before it.
    struct Described {
        StreamingSession& picture;
        DisplayList& displays;
        DisplayShaping& shaping;
        AwayReach& reach;
        MachineState& machine;
    };

    HostDescription(Services services, Described described, EngineLink& link);

    HostInfo describe(const PhoneLink& phone) const;
    void tell(PhoneLink& phone) const;
    // The streaming phone, if any, hears the description again.
    void tellStreaming() const;
    // The user interface shows the streaming session as it is now.
    void publishSummary() const;

private:
    Services services_;
    Described described_;
    std::shared_ptr<EngineLink> link_;
};

}  // namespace vel
