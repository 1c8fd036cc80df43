#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <optional>

namespace vel {

// The phone's request for a status report.
struct StatusRequest {
    std::optional<std::int64_t> picture;  // the longer side of the wanted screen picture; absent for none
    std::optional<bool> icons;

    Json toJSON() const;
    static StatusRequest fromJSON(const Json& json);
    bool operator==(const StatusRequest&) const = default;
};

}  // namespace vel
