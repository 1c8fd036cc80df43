/*
 * Derives a host's room ID and LAN tag from its ID, and converts the identity to and from JSON.
 */
#include "kit/protocol/pairing/HostIdentity.hpp"

#include "kit/base/Hashing.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

namespace vel {

// Depends on hostID alone, so renaming the host keeps its room. PairedHost makes the same call on
// its copy.
std::string HostIdentity::roomID() const { return VelCrypto::roomID(hostID); }

std::string HostIdentity::lanTag() const { return VelCrypto::lanTag(hostID); }

Json HostIdentity::toJSON() const { return JsonObjectWriter().set("hostID", hostID).set("hostName", hostName).take(); }

HostIdentity HostIdentity::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {r.required<std::string>("hostID"), r.required<std::string>("hostName")};
}

}  // namespace vel

std::size_t std::hash<vel::HostIdentity>::operator()(const vel::HostIdentity& identity) const noexcept {
    return vel::hashValues(identity.hostID, identity.hostName);
}
