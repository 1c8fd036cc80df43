/*
 * Writes a pairing's outcome as JSON and reads it back under the same keys. accepted, hostID,
 * hostName and secret are read as required whatever the outcome, so a refusal still carries hostID
 * and secret, as empty values; relay, reason and publicAddress may be absent.
 */
#include "kit/protocol/messages/PairingResult.hpp"

namespace vel {

Json PairingResult::toJSON() const {
    return JsonObjectWriter()
        .set("accepted", accepted)
        .set("hostID", hostID)
        .set("hostName", hostName)
        .set("secret", secret)
        .set("relay", relay)
        .set("reason", reason)
        .set("publicAddress", publicAddress)
        .take();
}

PairingResult PairingResult::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .accepted = r.required<bool>("accepted"),
        .hostID = r.required<std::string>("hostID"),
        .hostName = r.required<std::string>("hostName"),
        .secret = r.required<Bytes>("secret"),
        .relay = r.optional<RelayEndpoint>("relay"),
        .reason = r.optional<std::string>("reason"),
        .publicAddress = r.optional<std::string>("publicAddress"),
    };
}

}  // namespace vel
