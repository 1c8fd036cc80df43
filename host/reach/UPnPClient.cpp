/*
 * Runs a whole UPnP round: search, read each description, find this computer's address toward that
 * gateway, then let `PortMapping::map` drive a `UPnPGateway` for it. The first gateway that maps
 * ends the round; one that fails at any step is passed over for the next. After each attempt, what
 * the gateway says it made is set against `current`, the mapping the caller already holds, so that
 * a mapping nobody will use is deleted and the held one is not lost.
 */
#include "host/reach/UPnPClient.hpp"

#include "host/reach/UPnPGateway.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/reach/LocalAddress.hpp"
#include "platform/network/LocalIPv4Address.hpp"

namespace vel {

UPnPClient::UPnPClient(Options options, const Cancellation& cancellation)
    : options_(std::move(options)), cancellation_(cancellation), http_(cancellation) {
    if (!options_.localAddress) {
        options_.localAddress = [](const std::string& host) -> std::optional<std::string> {
            // The route toward this gateway comes first, since a computer with several interfaces
            // has a different address on each.
            if (auto address = localAddress(host)) return address;
            return localIPv4Address();
        };
    }
}

std::vector<SsdpLocation> UPnPClient::discover() const {
    return SsdpDiscovery(options_.discovery, cancellation_).discover();
}

std::optional<UPnPDescription::ControlService> UPnPClient::describe(const SsdpLocation& location) const {
    HttpRequest request;
    request.url = location.url.text;
    request.timeout = descriptionTimeout;
    request.maxBody = maxDescription;
    const auto reply = http_.fetch(request);
    // Only a missing reply stops here. An error page is still read, and gives nothing unless it
    // names a service type and a control URL.
    if (!reply.status) return std::nullopt;
    return UPnPDescription::controlService(decodeUTF8Lossy(std::string_view(reply.body)), location.url,
                                           location.sender);
}

SOAPReply UPnPClient::soap(const HttpUrl& control, const std::string& service, const std::string& action,
                           const UPnPSoap::Arguments& arguments) const {
    return UPnPSoap::reply(http_.fetch(UPnPSoap::request(control, service, action, arguments)));
}

std::optional<UPnPResult> UPnPClient::tryUPnP(std::uint16_t internalPort,
                                               const std::optional<UPnPMapping>& current) const {
    std::optional<PortMapping::Blocker> blocker;
    for (const auto& location : discover()) {
        if (cancellation_.isCancelled()) break;
        const auto found = describe(location);
        if (!found) continue;
        const auto local = options_.localAddress(found->control.host);
        if (!local) continue;

        UPnPGateway gateway(http_, found->control, found->service, *local, internalPort);
        const auto result = PortMapping::map(gateway, internalPort,
                                             current ? std::optional(current->externalPort) : std::nullopt, lease);
        // Tested before the result is looked at, so even a completed mapping comes back as
        // `stopped` once a cancellation is in.
        if (cancellation_.isCancelled()) {
            // The router may hold a mapping the attempt never reported;
            // handing it back lets the removal that follows take it away.
            if (const auto made = gateway.made()) {
                return UPnPResult::stopped({found->control.text, found->service, *made});
            }
            return std::nullopt;
        }
        if (result.kind != PortMapping::Result::Kind::mapped) {
            // The router may have made the forward before its address showed
            // it useless (or gave none): nobody would use or remove it, so it
            // goes now. The one the mapper already holds stays with it.
            if (const auto made = gateway.made()) {
                UPnPMapping unused{found->control.text, found->service, *made};
                // Equality covers control URL, service and port. With 5000 held, a 5000 made again
                // at the same service stays, while a 5001 is deleted.
                if (!current || unused != *current) deleteMapping(unused);
            }
            // The first blocker is the one reported, and only if no later gateway maps the port.
            if (result.kind == PortMapping::Result::Kind::blocked && !blocker) blocker = result.blocker;
            continue;
        }
        UPnPMapping mapping{found->control.text, found->service, result.port};
        // The old mapping goes only after the new one exists. With the same port and control URL
        // the two are one entry on the router, and deleting the old would take away the new.
        if (current && (current->externalPort != mapping.externalPort || current->control != mapping.control)) {
            deleteMapping(*current);
        }
        return UPnPResult::mapped(std::move(mapping), result.address);
    }
    if (blocker) return UPnPResult::blocked(*blocker);
    return std::nullopt;
}

void UPnPClient::deleteMapping(const UPnPMapping& mapping) const {
    // The mapping keeps its control URL as text, so it is parsed anew; if that fails, nothing is
    // sent.
    const auto control = HttpUrl::parse(mapping.control);
    if (!control) return;
    // Remote host, port and protocol must be the same as in `UPnPGateway::mappingArguments`, as
    // together they name the entry to remove.
    soap(*control, mapping.service, "DeletePortMapping",
         {{"NewRemoteHost", ""}, {"NewExternalPort", std::to_string(mapping.externalPort)}, {"NewProtocol", "TCP"}});
}

}  // namespace vel
