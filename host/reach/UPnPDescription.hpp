#pragma once

#include "host/reach/HttpClient.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

// Reading a router's device description: which WAN connection service it
// offers and where that service's control URL is. Pure text work.
namespace UPnPDescription {

// The WAN connection service types, most wanted first.
inline constexpr std::array<std::string_view, 3> serviceTypes{
    "urn:schemas-upnp-org:service:WANIPConnection:2",
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
};

struct ControlService {
    HttpUrl control;
    std::string service;
};

// The trimmed text between the first "<name>" and the first "</name>" after
// it; tags match literally, so a prefix or attributes make it unfound.
std::optional<std::string> xmlValue(std::string_view name, std::string_view text);

// The control URL of the most wanted service type the description names,
// resolved against the description's own URL. A control URL counts only
// when it is plain http at `deviceAddress` (the address that answered the
// search); otherwise the next service type is tried.
std::optional<ControlService> controlService(std::string_view description, const HttpUrl& descriptionUrl,
                                             const std::string& deviceAddress);

}  // namespace UPnPDescription

}  // namespace vel
