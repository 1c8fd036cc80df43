#pragma once

#include "host/reach/HttpClient.hpp"
#include "host/reach/PortMapperNetwork.hpp"
#include "host/reach/SsdpDiscovery.hpp"
#include "host/reach/UPnPDescription.hpp"
#include "host/reach/UPnPSoap.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The port mapper's UPnP side: finds gateways, reads their descriptions
// and maps the listening port through the first that will. Blocks the
// mapper's queue; network failures become empty results, never errors.
class UPnPClient {
public:
    inline static constexpr std::uint32_t lease = 3600;
    inline static constexpr auto descriptionTimeout = std::chrono::seconds(3);
    // A description is a few kilobytes; far more is not a router's.
    inline static constexpr std::size_t maxDescription = 256 * 1024;

    struct Options {
        SsdpDiscovery::Options discovery;
        // This computer's address toward a gateway, named as the mapping's
        // internal client. Missing: the route's source address toward it,
        // else the computer's private LAN address.
        std::function<std::optional<std::string>(const std::string& gatewayHost)> localAddress;
    };

    UPnPClient(Options options, const Cancellation& cancellation);

    std::vector<SsdpLocation> discover() const;
    std::optional<UPnPDescription::ControlService> describe(const SsdpLocation& location) const;
    SOAPReply soap(const HttpUrl& control, const std::string& service, const std::string& action,
                   const UPnPSoap::Arguments& arguments) const;

    std::optional<UPnPResult> tryUPnP(std::uint16_t internalPort, const std::optional<UPnPMapping>& current) const;
    // "DeletePortMapping" for the mapping; the reply does not matter.
    void deleteMapping(const UPnPMapping& mapping) const;

private:
    Options options_;
    const Cancellation& cancellation_;
    HttpClient http_;
};

}  // namespace vel
