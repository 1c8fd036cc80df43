/*
 * Stores, prints and hashes the host's record of a phone. The JSON form carries the secret itself
 * because it is what gets saved and loaded again; the printed form is for people to read and gives
 * only the secret's length.
 */
#include "kit/protocol/pairing/PairedDevice.hpp"

#include "kit/base/Hashing.hpp"
#include "kit/base/Log.hpp"

#include <ostream>

namespace vel {

Json PairedDevice::toJSON() const {
    return JsonObjectWriter()
        .set("deviceID", deviceID)
        .set("deviceName", deviceName)
        .set("secret", secret)
        .set("pairedAt", pairedAt)
        .set("lastSeen", lastSeen)
        .take();
}

PairedDevice PairedDevice::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    // The braces fill the fields in declaration order, so this list must follow the struct. Only
    // lastSeen may be absent.
    return {r.required<std::string>("deviceID"), r.required<std::string>("deviceName"), r.required<Bytes>("secret"),
            r.required<Date>("pairedAt"), r.optional<Date>("lastSeen")};
}

std::ostream& operator<<(std::ostream& out, const PairedDevice& device) {
    out << "PairedDevice(deviceID: \"" << Log::escaped(device.deviceID) << "\", deviceName: \""
        << Log::escaped(device.deviceName) << "\", secret: <" << device.secret.size()
        << " bytes>, pairedAt: " << formatDate(device.pairedAt)
        << ", lastSeen: " << (device.lastSeen ? formatDate(*device.lastSeen) : std::string("none")) << ")";
    return out;
}

}  // namespace vel

std::size_t std::hash<vel::PairedDevice>::operator()(const vel::PairedDevice& device) const noexcept {
    // A missing lastSeen adds -1 and false, which keeps it apart from a real date whose count
    // happens to be -1.
    return vel::hashValues(device.deviceID, device.deviceName, std::string_view(vel::textOf(device.secret)),
                           device.pairedAt.time_since_epoch().count(),
                           device.lastSeen ? device.lastSeen->time_since_epoch().count() : -1, device.lastSeen.has_value());
}
