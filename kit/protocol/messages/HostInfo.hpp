#pragma once

#include "kit/base/VelJSON.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// What the host reports to the phone: sent after the hello and again
// whenever something in it may have changed.
struct HostInfo {
    std::string hostName;
    std::int64_t streamWidth = 0;
    std::int64_t streamHeight = 0;
    bool screenRecordingGranted = false;
    bool accessibilityGranted = false;
    std::optional<RelayEndpoint> relay;
    std::optional<std::vector<DisplayDescriptor>> displays;
    std::optional<std::uint32_t> displayID;
    std::optional<std::string> publicAddress;
    std::optional<bool> locked;
    std::optional<bool> lockScreenShown;
    std::optional<std::vector<std::string>> macAddresses;
    std::optional<std::string> lanAddress;
    std::optional<std::int64_t> fps;
    // Kept as plain text so that a phone meeting a status it does not know
    // still reads the whole report; fill it with awayText(status).
    std::optional<std::string> away;
    std::optional<bool> largerText;
    std::optional<bool> apps;
    std::optional<bool> previews;
    std::optional<bool> copy;
    std::optional<bool> spaces;
    std::optional<bool> status;
    std::optional<bool> phoneShape;

    // The raw text to store in `away`; absent stays absent.
    static std::optional<std::string> awayText(std::optional<AwayStatus> status);
    // None when `away` is absent or names no known status.
    std::optional<AwayStatus> awayStatus() const;

    Json toJSON() const;
    static HostInfo fromJSON(const Json& json);
    bool operator==(const HostInfo&) const = default;
};

}  // namespace vel
