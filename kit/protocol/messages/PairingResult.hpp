#pragma once

#include "kit/base/VelJSON.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"

#include <optional>
#include <string>

namespace vel {

// The outcome of a pairing, sent on the pairing channel.
struct PairingResult {
    bool accepted = false;
    std::string hostID;  // empty when not accepted
    std::string hostName;
    Bytes secret;  // the pre-shared key; empty when not accepted
    std::optional<RelayEndpoint> relay;
    std::optional<std::string> reason;
    std::optional<std::string> publicAddress;

    Json toJSON() const;
    static PairingResult fromJSON(const Json& json);
    bool operator==(const PairingResult&) const = default;
};

}  // namespace vel
