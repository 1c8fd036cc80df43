#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

// A relay server's host and port. Its text form puts an IPv6 host in
// brackets ("[::1]:7700"); its JSON form is {"host": …, "port": …}.
struct RelayEndpoint {
    std::string host;
    std::uint16_t port = 0;

    // None when the text cannot be read; a missing port is the default relay port.
    static std::optional<RelayEndpoint> parse(std::string_view text);
    std::string description() const;

    Json toJSON() const;
    static RelayEndpoint fromJSON(const Json& json);

    bool operator==(const RelayEndpoint&) const = default;
};

}  // namespace vel

template <>
struct std::hash<vel::RelayEndpoint> {
    std::size_t operator()(const vel::RelayEndpoint& e) const noexcept {
        return std::hash<std::string>()(e.host) * 31 + e.port;
    }
};
