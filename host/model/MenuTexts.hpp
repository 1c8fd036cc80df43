#pragma once

#include "host/model/EngineSnapshot.hpp"

#include <string>
#include <string_view>

namespace vel {

// The texts and small decisions of the tray's windows, as pure functions of
// the engine's snapshot, so the popover, the alerts and the settings window
// say the same thing.
namespace MenuTexts {

// A six-character code as "123 456"; any other code unchanged.
std::string groupedCode(std::string_view code);

// Text that came from a phone, fit for a label: control and invisible
// formatting characters dropped, at most 64 characters.
std::string peerText(std::string_view text);

// The relay address in use: the saved one trimmed, else the default relay.
std::string effectiveRelayAddress(std::string_view relayAddress);

// Away-from-home access has stopped: on, the router blocked or failed, and
// no relay that could stand in.
bool awayStopped(const EngineSnapshot& state);

enum class StatusDot { green, blue, gray };
StatusDot statusDot(const EngineSnapshot& state);

// The router's forwarding in one line; the router views build on it.
std::string portStatusText(const PortMapperStatus& status);

std::string relayStatusText(const EngineSnapshot& state);
std::string keepAwakeText(bool keepAwake);

// "Same network", "Over the internet", "Through relay".
std::string pathText(PathKind path);

// How long ago `then` was, in words ("yesterday", "3 hours ago").
std::string relativeDate(Date then, Date now);

// The pairing alert's two texts.
std::string pairingAlertTitle(const PendingPairing& request);
std::string pairingAlertDetail(const PendingPairing& request);

}  // namespace MenuTexts

}  // namespace vel
