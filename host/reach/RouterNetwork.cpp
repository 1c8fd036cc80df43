/*
 * Hands each of the port mapper's network requests to the platform or to a client built for that
 * one call, so the options are all that is kept between calls.
 */
#include "host/reach/RouterNetwork.hpp"

#include "platform/network/DefaultGateway.hpp"

namespace vel {

std::optional<std::string> RouterNetwork::defaultGateway() { return vel::defaultGateway(options_.routeFile); }

NatPmpResult RouterNetwork::natPMP(const std::string& gateway, std::uint16_t internalPort, std::uint32_t lease,
                                   const Cancellation& cancellation) {
    return NatPmpClient(options_.natPmp, cancellation).natPMP(gateway, internalPort, lease);
}

std::optional<UPnPResult> RouterNetwork::tryUPnP(std::uint16_t internalPort, const std::optional<UPnPMapping>& current,
                                                 const Cancellation& cancellation) {
    // The client holds `cancellation` by reference; as a temporary it is gone before the caller's
    // object can be.
    return UPnPClient(options_.upnp, cancellation).tryUPnP(internalPort, current);
}

void RouterNetwork::deleteUPnP(const UPnPMapping& mapping, const Cancellation& cancellation) {
    UPnPClient(options_.upnp, cancellation).deleteMapping(mapping);
}

}  // namespace vel
