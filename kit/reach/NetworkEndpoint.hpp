#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vel {

// A host as the network layer reads a text: an IPv4 or IPv6 address when
// the text is one, else a name. Addresses keep their standard text form
// (an IPv6 zone such as the "%en0" of fe80::1%en0 stays after the "%").
struct NetworkHost {
    enum class Kind { name, ipv4, ipv6 };

    Kind kind = Kind::name;
    std::string text;

    static NetworkHost parse(std::string_view text);

    bool operator==(const NetworkHost&) const = default;
};

// Where a connection can go: a host and a port, or a service that browsing
// found on the local network, together with the address and port that
// resolving it gave, so that a connection can go there directly.
struct NetworkEndpoint {
    struct HostPort {
        NetworkHost host;
        std::uint16_t port = 0;
        bool operator==(const HostPort&) const = default;
    };
    struct Service {
        std::string name;
        std::string type;
        std::string domain;
        NetworkHost host;
        std::uint16_t port = 0;
        bool operator==(const Service&) const = default;
    };

    std::variant<HostPort, Service> value;

    static NetworkEndpoint hostPort(std::string_view host, std::uint16_t port) {
        return {HostPort{NetworkHost::parse(host), port}};
    }

    // An address the user typed on the phone: "studio.local", "192.168.1.20",
    // "192.168.1.20:9000", "[fe80::1]:9000". Without a port it gets the host's
    // default port; none when the text names no host or no usable port.
    static std::optional<NetworkEndpoint> manual(std::string_view text);

    bool isService() const { return std::holds_alternative<Service>(value); }
    // Where a connection to this endpoint goes.
    const NetworkHost& host() const;
    std::uint16_t port() const;
    // "host:port", an IPv6 host in brackets; a service by its name.
    std::string description() const;

    bool operator==(const NetworkEndpoint&) const = default;
};

}  // namespace vel

template <>
struct std::hash<vel::NetworkEndpoint> {
    std::size_t operator()(const vel::NetworkEndpoint& endpoint) const noexcept;
};
