#pragma once

#include "kit/protocol/messages/RelayEndpoint.hpp"
#include "kit/protocol/VelProtocol.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vel {

// The host's configuration from the command line. Copied into the engine at
// construction and never changed after, so any queue may read it.
struct HostConfig {
    std::uint16_t port = VelProtocol::defaultHostPort;
    std::optional<RelayEndpoint> relayOverride;
    bool testPattern = false;
    bool dryRunInput = false;
    bool autoApprovePairing = false;
    std::optional<std::filesystem::path> storeDirectory;
    std::optional<std::string> nameOverride;
    bool headless = false;
    std::optional<std::filesystem::path> downloadsDirectory;
    bool mapPort = false;
    double coverGrace = 60;
    bool coverDryRun = false;
    bool menuPreview = false;
    std::optional<std::filesystem::path> menuTest;
    std::int64_t menuTestDisplay = 0;
    double menuTestWarmup = 0;
    double warmUpDelay = 0;
    // The desktop's autostart entry started this run: no window opens unless
    // something needs setting up.
    bool launchedAtLogin = false;

    bool operator==(const HostConfig&) const = default;
};

}  // namespace vel
