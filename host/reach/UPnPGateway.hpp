#pragma once

#include "host/reach/HttpClient.hpp"
#include "host/reach/UPnPSoap.hpp"
#include "kit/reach/PortMapping.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vel {

// One router's WAN connection service as a port-mapping gateway: each
// request is one SOAP action on its control URL, mapping the external port
// to `internalPort` on `localIP`. Lives for one mapping attempt on the
// port mapper's queue.
class UPnPGateway final : public PortMapping::Gateway {
public:
    UPnPGateway(const HttpClient& http, HttpUrl control, std::string service, std::string localIP,
                std::uint16_t internalPort)
        : http_(http), control_(std::move(control)), service_(std::move(service)), localIP_(std::move(localIP)),
          internalPort_(internalPort) {}

    bool supportsAnyPort() const override;
    std::optional<std::string> externalAddress() override;
    PortMapping::Answer addMapping(std::uint16_t externalPort, std::uint32_t lease) override;
    std::optional<std::uint16_t> addAnyMapping(std::uint16_t externalPort, std::uint32_t lease) override;

    UPnPSoap::Arguments mappingArguments(std::uint16_t externalPort, std::uint32_t lease) const;
    SOAPReply soap(const std::string& action, const UPnPSoap::Arguments& arguments) const;

    // The external port of the last mapping the router said it made.
    std::optional<std::uint16_t> made() const { return made_; }

private:
    const HttpClient& http_;
    HttpUrl control_;
    std::string service_;
    std::string localIP_;
    std::uint16_t internalPort_;
    std::optional<std::uint16_t> made_;
};

}  // namespace vel
