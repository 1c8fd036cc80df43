#include "kit/reach/PairedHostUpdate.hpp"

#include "kit/protocol/VelProtocol.hpp"

#include <algorithm>
#include <cctype>

namespace vel {

namespace {

bool isDefaultRelayHost(std::string host) {
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host == VelProtocol::defaultRelay;
}

}  // namespace

void update(PairedHost& host, const CloudDirectory::Entry& from) {
    host.publicAddress = from.publicAddress;
    if (from.relay) {
        host.relay = from.relay;
        // The default relay alone says nothing about the host's own router.
        if (from.publicAddress || !isDefaultRelayHost(from.relay->host)) host.setAwayStatus(AwayStatus::ready);
    } else if (from.publicAddress) {
        host.setAwayStatus(AwayStatus::ready);
    } else if (const auto status = host.awayStatus(); !status || !isStopped(*status)) {
        // A stop the host told us about in more detail is kept.
        host.setAwayStatus(AwayStatus::routerOff);
    }
}

}  // namespace vel
