#pragma once

#include "kit/base/VelJSON.hpp"

#include <string>

namespace vel {

// The Mac's frontmost application. It lives with the other Mac-state types
// because the status report carries it too.
struct FrontAppInfo {
    std::string bundleID;
    std::string name;

    Json toJSON() const;
    static FrontAppInfo fromJSON(const Json& json);
    bool operator==(const FrontAppInfo&) const = default;
};

}  // namespace vel
