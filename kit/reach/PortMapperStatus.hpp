#pragma once

#include "kit/reach/PortMapping.hpp"

#include <cstdint>
#include <string>

namespace vel {

// How the host's router port mapping stands, as the host's mapper reports
// it and the user interface shows it. A value; equal when the case and
// every payload are equal.
struct PortMapperStatus {
    enum class Kind : std::uint8_t { mapped, blocked, failed, off, working };

    Kind kind = Kind::off;
    std::string address;     // mapped: the router's external IPv4 address
    std::uint16_t port = 0;  // mapped: the external port
    std::string method;      // mapped: "NAT-PMP" or "UPnP"
    PortMapping::Blocker blocker = PortMapping::Blocker::secondRouter;  // blocked
    std::string reason;      // failed: the text shown to the user

    static PortMapperStatus mapped(std::string address, std::uint16_t port, std::string method) {
        PortMapperStatus status;
        status.kind = Kind::mapped;
        status.address = std::move(address);
        status.port = port;
        status.method = std::move(method);
        return status;
    }
    static PortMapperStatus blocked(PortMapping::Blocker blocker) {
        PortMapperStatus status;
        status.kind = Kind::blocked;
        status.blocker = blocker;
        return status;
    }
    static PortMapperStatus failed(std::string reason) {
        PortMapperStatus status;
        status.kind = Kind::failed;
        status.reason = std::move(reason);
        return status;
    }
    static PortMapperStatus off() { return {}; }
    static PortMapperStatus working() {
        PortMapperStatus status;
        status.kind = Kind::working;
        return status;
    }

    friend bool operator==(const PortMapperStatus&, const PortMapperStatus&) = default;
};

// A short text form for logs and test output: "mapped(203.0.113.7:7701 via
// NAT-PMP)", "blocked(secondRouter)", "failed(No router found)", "off",
// "working".
std::string describe(const PortMapperStatus& status);

}  // namespace vel
