#pragma once

#include "kit/base/VelJSON.hpp"

#include <string>

namespace vel {

// The host's own identity, made once by the pairing store. `hostID` never
// changes once stored; `hostName` follows the host's shown name.
struct HostIdentity {
    std::string hostID;  // 32 lowercase hexadecimal characters
    std::string hostName;

    std::string roomID() const;
    std::string lanTag() const;

    Json toJSON() const;
    static HostIdentity fromJSON(const Json& json);

    bool operator==(const HostIdentity&) const = default;
};

}  // namespace vel

template <>
struct std::hash<vel::HostIdentity> {
    std::size_t operator()(const vel::HostIdentity& identity) const noexcept;
};
