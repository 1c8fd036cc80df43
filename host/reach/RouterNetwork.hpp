#pragma once

#include "host/reach/NatPmpClient.hpp"
#include "host/reach/PortMapperNetwork.hpp"
#include "host/reach/UPnPClient.hpp"

#include <filesystem>

namespace vel {

// The port mapper's network as it really is: the default route's gateway,
// NAT-PMP to it, UPnP to whatever gateway answers the search. Tests point
// each part at loopback fakes through the options.
class RouterNetwork final : public PortMapperNetwork {
public:
    struct Options {
        std::filesystem::path routeFile = "/proc/net/route";
        NatPmpClient::Options natPmp;
        UPnPClient::Options upnp;
    };

    RouterNetwork() = default;
    explicit RouterNetwork(Options options) : options_(std::move(options)) {}

    std::optional<std::string> defaultGateway() override;
    NatPmpResult natPMP(const std::string& gateway, std::uint16_t internalPort, std::uint32_t lease,
                        const Cancellation& cancellation) override;
    std::optional<UPnPResult> tryUPnP(std::uint16_t internalPort, const std::optional<UPnPMapping>& current,
                                      const Cancellation& cancellation) override;
    void deleteUPnP(const UPnPMapping& mapping, const Cancellation& cancellation) override;

private:
    Options options_;
};

}  // namespace vel
