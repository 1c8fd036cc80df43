#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/DateText.hpp"
#include "kit/base/VelJSON.hpp"

#include <iosfwd>
#include <optional>
#include <string>

namespace vel {

// The host's record of one paired phone, keyed by `deviceID`.
struct PairedDevice {
    std::string deviceID;
    std::string deviceName;  // as the phone last reported it
    Bytes secret;            // the pre-shared key of the phone's session handshakes
    Date pairedAt;
    std::optional<Date> lastSeen;  // none until the first session

    const std::string& id() const { return deviceID; }

    Json toJSON() const;
    // Throws JSONError for a missing or mistyped field.
    static PairedDevice fromJSON(const Json& json);

    bool operator==(const PairedDevice&) const = default;
};

// Everything but the secret, which is shown only by its length.
std::ostream& operator<<(std::ostream& out, const PairedDevice& device);

}  // namespace vel

template <>
struct std::hash<vel::PairedDevice> {
    std::size_t operator()(const vel::PairedDevice& device) const noexcept;
};
