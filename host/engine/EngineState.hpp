#pragma once

#include "host/engine/EngineTypes.hpp"
#include "host/engine/pairing/PairingRequest.hpp"
#include "kit/base/DateText.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"
#include "kit/protocol/pairing/PairedDevice.hpp"
#include "kit/reach/PortMapperStatus.hpp"
#include "kit/reach/RelayHostAgent.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vel {

// What the engine publishes for the user interface, as one value: the
// engine changes it on the main queue only, and the windows follow it.
struct EngineState {
    std::string lanStatus = "Starting…";
    // Why the LAN listener could not open, once it has failed; a headless
    // host ends on it, since no phone could ever reach it.
    std::optional<std::string> listenerFailure;
    std::optional<SessionSummary> activeSession;
    std::vector<PairingRequest> pendingPairings;
    std::vector<PairedDevice> pairedDevices;
    bool screenRecordingGranted = false;
    bool accessibilityGranted = false;
    std::optional<std::string> lastError;
    // The settings, as the settings table reads them at construction.
    std::string relayAddress;
    bool remoteAccess = false;
    bool shareAudio = false;
    bool shareClipboard = false;
    bool lockScreenOnPhone = false;
    bool coverScreen = false;
    bool keepAwake = false;
    bool reachAnywhere = false;
    bool showInMenuBar = false;
    bool showInDock = false;
    std::string windowFrame;
    bool screenCovered = false;
    std::optional<Date> localInputAt;
    RelayHostAgent::Status relayStatus = RelayHostAgent::Status::stopped();
    PortMapperStatus portStatus = PortMapperStatus::off();
    // How well this computer can be reached from away.
    AwayStatus away = AwayStatus::off;
    std::optional<std::string> cloudStatus;
    std::optional<std::string> availableUpdate;
    std::string inputSummary;
    std::optional<std::string> lastReceivedFile;
};

}  // namespace vel
