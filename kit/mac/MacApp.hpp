#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vel {

// One application the phone's launcher offers.
struct MacApp {
    std::string id;  // bundle identifier
    std::string name;
    std::string version;

    Json toJSON() const;
    static MacApp fromJSON(const Json& json);
    bool operator==(const MacApp&) const = default;
};

// The payload of an `appList` message from the host.
struct MacAppList {
    std::vector<MacApp> apps;

    Json toJSON() const;
    static MacAppList fromJSON(const Json& json);
    bool operator==(const MacAppList&) const = default;
};

// One icon per `appIcons` message from the host: a big-endian u16 length,
// the bundle identifier in UTF-8, then the PNG to the end.
namespace MacAppIcon {

// The side, in pixels, of the icons the host sends.
inline constexpr std::int64_t pixels = 180;

// The identifier is cut to its first 65,535 bytes.
Bytes encode(std::string_view id, ByteSpan png);
// Throws ByteReader::Failure on short input; invalid UTF-8 in the
// identifier is replaced, not refused.
std::pair<std::string, Bytes> decode(ByteSpan payload);

}  // namespace MacAppIcon

}  // namespace vel
