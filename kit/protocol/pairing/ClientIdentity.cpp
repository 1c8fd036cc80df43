/*
 * Converts a ClientIdentity to and from a JSON object in which both fields are required, and
 * hashes it.
 */
#include "kit/protocol/pairing/ClientIdentity.hpp"

#include "kit/base/Hashing.hpp"

namespace vel {

Json ClientIdentity::toJSON() const {
    return JsonObjectWriter().set("deviceID", deviceID).set("deviceName", deviceName).take();
}

ClientIdentity ClientIdentity::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {r.required<std::string>("deviceID"), r.required<std::string>("deviceName")};
}

}  // namespace vel

// Covers both fields that the defaulted equality compares, so equal identities hash alike.
std::size_t std::hash<vel::ClientIdentity>::operator()(const vel::ClientIdentity& identity) const noexcept {
    return vel::hashValues(identity.deviceID, identity.deviceName);
}
