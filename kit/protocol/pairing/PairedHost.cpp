/*
 * Holds the phone's record of a host and works out what its away route can do now. The chosen
 * route decides which other fields matter: the router route looks at the reported status and
 * publicAddress, the own route at manualAddress and the relay. The answer is computed from the
 * fields on each call, so changing a field needs no further step. The rest stores the record as
 * JSON, prints it without its secret and hashes it.
 */
#include "kit/protocol/pairing/PairedHost.hpp"

#include "kit/base/GccFalseAlarm.hpp"
#include "kit/base/Hashing.hpp"
#include "kit/base/Log.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/protocol/VelProtocol.hpp"

#include <ostream>

namespace vel {

// The four fields not passed here, macAddresses, lanAddress, away and awayRoute, start out empty,
// so the route of a new record is `anywhere`.
PairedHost::PairedHost(std::string hostID, std::string hostName, Bytes secret, std::optional<RelayEndpoint> relay,
                       std::optional<std::string> manualAddress, std::optional<std::string> publicAddress,
                       Date pairedAt)
    : hostID(std::move(hostID)),
      hostName(std::move(hostName)),
      secret(std::move(secret)),
      relay(std::move(relay)),
      manualAddress(std::move(manualAddress)),
      publicAddress(std::move(publicAddress)),
      pairedAt(pairedAt) {}

std::optional<AwayStatus> PairedHost::awayStatus() const {
    if (!away) return std::nullopt;
    return fromRawValue<AwayStatus>(*away);
}

void PairedHost::setAwayStatus(std::optional<AwayStatus> status) {
    away = status ? std::optional<std::string>(rawValue(*status)) : std::nullopt;
}

std::string PairedHost::roomID() const { return VelCrypto::roomID(hostID); }

std::string PairedHost::lanTag() const { return VelCrypto::lanTag(hostID); }

// False without a relay as well as for the default one.
bool PairedHost::hasOwnRelay() const { return relay && !VelProtocol::isVelmoraRelay(*relay); }

PairedHost::AwayState PairedHost::awayState() const {
    switch (route()) {
        case AwayRoute::router:
            // The status is checked before the address: a host reporting `firewall` gives
            // stopped(firewall) even with a publicAddress set. With `off`, `checking`, `ready` or
            // no readable status, the address alone decides.
            if (const auto status = awayStatus(); status && isStopped(*status)) return AwayState::stopped(*status);
            return publicAddress ? AwayState::ready() : AwayState::notSetUp();
        case AwayRoute::anywhere:
            return AwayState::anywhere();
        case AwayRoute::own:
            // Either one is enough. A record with no manualAddress and just the default relay
            // counts as not set up on this route.
            return manualAddress || hasOwnRelay() ? AwayState::directAddress() : AwayState::notSetUp();
        case AwayRoute::homeOnly:
            return AwayState::homeOnly();
    }
    return AwayState::notSetUp();
}

// `away` is written as the text it holds, so a status this build can't read survives a load and
// save.
Json PairedHost::toJSON() const {
    return JsonObjectWriter()
        .set("hostID", hostID)
        .set("hostName", hostName)
        .set("secret", secret)
        .set("relay", relay)
        .set("manualAddress", manualAddress)
        .set("publicAddress", publicAddress)
        .set("pairedAt", pairedAt)
        .set("macAddresses", macAddresses)
        .set("lanAddress", lanAddress)
        .set("away", away)
        .set("awayRoute", awayRoute)
        .take();
}

PairedHost PairedHost::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    PairedHost host(r.required<std::string>("hostID"), r.required<std::string>("hostName"),
                    r.required<Bytes>("secret"), r.optional<RelayEndpoint>("relay"),
                    r.optional<std::string>("manualAddress"), r.optional<std::string>("publicAddress"),
                    r.required<Date>("pairedAt"));
    // The constructor doesn't take these, so they are filled in afterwards. `away` is read as
    // plain text and accepts an unknown status, while `awayRoute` must be one of the known routes.
    host.macAddresses = r.optional<std::vector<std::string>>("macAddresses");
    host.lanAddress = r.optional<std::string>("lanAddress");
    host.away = r.optional<std::string>("away");
    host.awayRoute = r.optional<AwayRoute>("awayRoute");
    return host;
}

std::ostream& operator<<(std::ostream& out, const PairedHost& host) {
    // Present values are quoted and absent ones are not, so the text "none" can be told from no
    // value.
    const auto text = [](const std::optional<std::string>& value) {
        // GCC 12 takes "text" + std::string for an overlapping copy (GCC bug 105651).
        VEL_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
        return value ? "\"" + Log::escaped(*value) + "\"" : std::string("none");
        VEL_GCC_FALSE_ALARM_END
    };
    out << "PairedHost(hostID: \"" << Log::escaped(host.hostID) << "\", hostName: \"" << Log::escaped(host.hostName)
        << "\", secret: <" << host.secret.size() << " bytes>, relay: "
        << (host.relay ? Log::escaped(host.relay->description()) : std::string("none"))
        << ", manualAddress: " << text(host.manualAddress) << ", publicAddress: " << text(host.publicAddress)
        << ", pairedAt: " << formatDate(host.pairedAt) << ", macAddresses: ";
    // An empty list prints as [] and an absent one as none, since the two are different values.
    if (host.macAddresses) {
        out << "[";
        for (std::size_t i = 0; i < host.macAddresses->size(); ++i)
            out << (i ? ", " : "") << "\"" << Log::escaped((*host.macAddresses)[i]) << "\"";
        out << "]";
    } else {
        out << "none";
    }
    out << ", lanAddress: " << text(host.lanAddress) << ", away: " << text(host.away) << ", awayRoute: "
        << (host.awayRoute ? std::string(rawValue(*host.awayRoute)) : std::string("none")) << ")";
    return out;
}

}  // namespace vel

std::size_t std::hash<vel::PairedHost>::operator()(const vel::PairedHost& host) const noexcept {
    // Folds the addresses one by one into a running hash that starts at 0, so their order counts,
    // as it does in the vector's equality.
    std::size_t addresses = 0;
    if (host.macAddresses)
        for (const auto& address : *host.macAddresses) addresses = vel::hashValues(addresses, address);
    // An absent list and an empty one both leave `addresses` at 0; has_value() is what tells them
    // apart here.
    return vel::hashValues(host.hostID, host.hostName, std::string_view(vel::textOf(host.secret)), host.relay,
                           host.manualAddress, host.publicAddress, host.pairedAt.time_since_epoch().count(),
                           host.macAddresses.has_value(), addresses, host.lanAddress, host.away, host.awayRoute);
}
