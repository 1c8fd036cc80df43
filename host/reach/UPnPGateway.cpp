/*
 * Turns the gateway calls of a mapping attempt into SOAP actions and their replies into answers.
 * Both ways of adding a mapping record the port in `made_` when the router confirms it, which lets
 * the caller clean up even if the attempt as a whole fails later.
 */
#include "host/reach/UPnPGateway.hpp"

#include "host/reach/UPnPDescription.hpp"
#include "kit/base/NumberText.hpp"

namespace vel {

// True for "WANIPConnection:2", whose service has the AddAnyPortMapping action; the two types
// ending in ":1" do not.
bool UPnPGateway::supportsAnyPort() const { return service_.ends_with(":2"); }

std::optional<std::string> UPnPGateway::externalAddress() {
    const auto reply = soap("GetExternalIPAddress", {});
    if (reply.kind != SOAPReply::Kind::ok) return std::nullopt;
    return UPnPDescription::xmlValue("NewExternalIPAddress", reply.body);
}

PortMapping::Answer UPnPGateway::addMapping(std::uint16_t externalPort, std::uint32_t lease) {
    const auto reply = soap("AddPortMapping", mappingArguments(externalPort, lease));
    switch (reply.kind) {
        // Set on success alone, so a refusal or silence leaves an earlier confirmed port in place.
        case SOAPReply::Kind::ok: made_ = externalPort; return PortMapping::Answer::ok();
        case SOAPReply::Kind::fault: return PortMapping::Answer::refused(reply.code);
        case SOAPReply::Kind::noAnswer: break;
    }
    return PortMapping::Answer::noAnswer();
}

std::optional<std::uint16_t> UPnPGateway::addAnyMapping(std::uint16_t externalPort, std::uint32_t lease) {
    const auto reply = soap("AddAnyPortMapping", mappingArguments(externalPort, lease));
    if (reply.kind != SOAPReply::Kind::ok) return std::nullopt;
    const auto value = UPnPDescription::xmlValue("NewReservedPort", reply.body);
    if (!value) return std::nullopt;
    const auto port = parseInteger<std::uint16_t>(*value);
    // The router may reserve another port than the one asked for: asked for 5000 and answering
    // 5003, it is 5003 that must later be removed.
    if (port) made_ = *port;
    return port;
}

UPnPSoap::Arguments UPnPGateway::mappingArguments(std::uint16_t externalPort, std::uint32_t lease) const {
    return {{"NewRemoteHost", ""},
            {"NewExternalPort", std::to_string(externalPort)},
            {"NewProtocol", "TCP"},
            {"NewInternalPort", std::to_string(internalPort_)},
            {"NewInternalClient", localIP_},
            {"NewEnabled", "1"},
            {"NewPortMappingDescription", "Velmora"},
            {"NewLeaseDuration", std::to_string(lease)}};
}

SOAPReply UPnPGateway::soap(const std::string& action, const UPnPSoap::Arguments& arguments) const {
    return UPnPSoap::reply(http_.fetch(UPnPSoap::request(control_, service_, action, arguments)));
}

}  // namespace vel
