#pragma once

#include "host/engine/EngineTypes.hpp"
#include "kit/base/DateText.hpp"
#include "kit/protocol/pairing/PairedDevice.hpp"
#include "kit/reach/PortMapperStatus.hpp"
#include "kit/reach/RelayHostAgent.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vel {

// A pairing request as the windows show it; the answer goes back through
// the engine model by `id`.
struct PendingPairing {
    std::string id;
    std::string deviceName;
    std::string code;
    bool operator==(const PendingPairing&) const = default;
};

// Everything the engine publishes that the windows show, copied at one
// moment on the main thread. A value: windows draw from it and never reach
// into the engine.
struct EngineSnapshot {
    std::string hostName;
    std::string lanStatus = "Starting…";
    RelayHostAgent::Status relayStatus = RelayHostAgent::Status::stopped();
    std::optional<SessionSummary> activeSession;
    std::vector<PendingPairing> pendingPairings;
    std::vector<PairedDevice> pairedDevices;
    bool screenRecordingGranted = false;
    bool accessibilityGranted = false;
    std::optional<std::string> lastError;
    std::string relayAddress;
    // The relay address in use: the saved one, else the default relay.
    std::string effectiveRelayAddress;
    bool remoteAccess = false;
    bool shareAudio = false;
    bool shareClipboard = false;
    bool lockScreenOnPhone = false;
    bool coverScreen = false;
    bool screenCovered = false;
    std::optional<Date> localInputAt;
    bool keepAwake = false;
    bool reachAnywhere = false;
    // The windows' own settings.
    bool showInMenuBar = true;
    bool showInDock = false;
    PortMapperStatus portStatus = PortMapperStatus::off();
    std::optional<std::string> cloudStatus;
    std::optional<std::string> availableUpdate;
    std::string inputSummary;
    std::optional<std::string> lastReceivedFile;
};

}  // namespace vel
