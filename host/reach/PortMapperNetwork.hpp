#pragma once

#include "host/reach/Cancellation.hpp"
#include "host/reach/NatPmpClient.hpp"
#include "kit/reach/PortMapping.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vel {

// A mapping made through a router's UPnP control URL, kept for renewal and
// removal.
struct UPnPMapping {
    std::string control;  // the control URL
    std::string service;  // the service type it speaks
    std::uint16_t externalPort = 0;
    friend bool operator==(const UPnPMapping&, const UPnPMapping&) = default;
};

// How a UPnP round over every gateway found ended, when it ended in more
// than nothing.
struct UPnPResult {
    enum class Kind : std::uint8_t {
        mapped,   // a gateway mapped the port
        blocked,  // none did, and one reported an address that blocks reachability
        stopped,  // cut short by a cancellation after a gateway had made `mapping`
    };
    Kind kind = Kind::blocked;
    UPnPMapping mapping;      // mapped, stopped
    std::string address;      // mapped: the external address
    PortMapping::Blocker blocker = PortMapping::Blocker::secondRouter;  // blocked

    static UPnPResult mapped(UPnPMapping mapping, std::string address) {
        return {Kind::mapped, std::move(mapping), std::move(address), {}};
    }
    static UPnPResult blocked(PortMapping::Blocker blocker) { return {Kind::blocked, {}, {}, blocker}; }
    static UPnPResult stopped(UPnPMapping mapping) { return {Kind::stopped, std::move(mapping), {}, {}}; }
    friend bool operator==(const UPnPResult&, const UPnPResult&) = default;
};

// What the port mapper asks of the network: the router's address, one
// NAT-PMP round, one UPnP round and a UPnP removal. The real one speaks to
// the router; tests hand in a scripted one. Every call blocks the mapper's
// queue and returns early, with nothing made, once `cancellation` is
// cancelled.
class PortMapperNetwork {
public:
    virtual ~PortMapperNetwork() = default;
    virtual std::optional<std::string> defaultGateway() = 0;
    virtual NatPmpResult natPMP(const std::string& gateway, std::uint16_t internalPort, std::uint32_t lease,
                                const Cancellation& cancellation) = 0;
    // Maps through the first gateway that will; `current` is the UPnP
    // mapping the mapper holds, whose port a renewal keeps and which is
    // removed when the new one is elsewhere. None: no gateway mapped and
    // none reported a blocking address.
    virtual std::optional<UPnPResult> tryUPnP(std::uint16_t internalPort, const std::optional<UPnPMapping>& current,
                                              const Cancellation& cancellation) = 0;
    virtual void deleteUPnP(const UPnPMapping& mapping, const Cancellation& cancellation) = 0;
};

}  // namespace vel
