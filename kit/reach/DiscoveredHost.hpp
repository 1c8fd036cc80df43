#pragma once

#include "kit/reach/NetworkEndpoint.hpp"

#include <optional>
#include <string>

namespace vel {

// A host that browsing found on the local network.
struct DiscoveredHost {
    std::string name;                   // the advertised service name
    std::optional<std::string> lanTag;  // TXT "tag"; none without a TXT record or that key
    NetworkEndpoint endpoint;           // the service, to connect to directly

    // The name, "|" and the LAN tag (empty when there is none).
    std::string id() const { return name + "|" + lanTag.value_or(""); }

    bool operator==(const DiscoveredHost&) const = default;
};

}  // namespace vel

template <>
struct std::hash<vel::DiscoveredHost> {
    std::size_t operator()(const vel::DiscoveredHost& host) const noexcept;
};
