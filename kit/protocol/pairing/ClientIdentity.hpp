#pragma once

#include "kit/base/VelJSON.hpp"

#include <string>

namespace vel {

// The phone's own identity, presented in its handshakes.
struct ClientIdentity {
    std::string deviceID;  // 32 lowercase hexadecimal characters
    std::string deviceName;

    Json toJSON() const;
    static ClientIdentity fromJSON(const Json& json);

    bool operator==(const ClientIdentity&) const = default;
};

}  // namespace vel

template <>
struct std::hash<vel::ClientIdentity> {
    std::size_t operator()(const vel::ClientIdentity& identity) const noexcept;
};
