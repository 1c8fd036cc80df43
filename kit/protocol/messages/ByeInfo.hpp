#pragma once

#include "kit/base/VelJSON.hpp"

#include <string>
#include <string_view>

namespace vel {

// Why a session ends. Free text; only `ended` (compared exactly) means the
// user ended it.
struct ByeInfo {
    static constexpr std::string_view ended = "ended";

    std::string reason;

    Json toJSON() const;
    static ByeInfo fromJSON(const Json& json);
    bool operator==(const ByeInfo&) const = default;
};

}  // namespace vel
