#pragma once

#include "kit/protocol/messages/RelayEndpoint.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"
#include "kit/reach/NetworkEndpoint.hpp"

#include <variant>

namespace vel {

// How the phone reaches a paired host: an address on the local network, an
// address reached over the internet (the host's public address and the port
// its router forwards), or the host's room at a relay. Which routes exist
// and in which order to try them is the phone app's choice.
class ClientRoute {
public:
    struct Direct {
        NetworkEndpoint endpoint;
        bool operator==(const Direct&) const = default;
    };
    struct Internet {
        NetworkEndpoint endpoint;
        bool operator==(const Internet&) const = default;
    };
    struct Relay {
        RelayEndpoint relay;
        bool operator==(const Relay&) const = default;
    };

    static ClientRoute direct(NetworkEndpoint endpoint) { return ClientRoute(Direct{std::move(endpoint)}); }
    static ClientRoute internet(NetworkEndpoint endpoint) { return ClientRoute(Internet{std::move(endpoint)}); }
    static ClientRoute relay(RelayEndpoint relay) { return ClientRoute(Relay{std::move(relay)}); }

    PathKind path() const {
        if (std::holds_alternative<Direct>(value_)) return PathKind::lan;
        if (std::holds_alternative<Internet>(value_)) return PathKind::internet;
        return PathKind::relay;
    }
    const std::variant<Direct, Internet, Relay>& value() const { return value_; }

    bool operator==(const ClientRoute&) const = default;

private:
    explicit ClientRoute(std::variant<Direct, Internet, Relay> value) : value_(std::move(value)) {}
    std::variant<Direct, Internet, Relay> value_;
};

}  // namespace vel
