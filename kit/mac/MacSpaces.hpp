#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// One Space of a display: a desktop (numbered among the desktops) or a
// full-screen application space.
struct MacSpace {
    std::uint64_t id = 0;
    std::optional<std::int64_t> desktop;
    std::optional<std::string> appID;
    std::optional<std::string> name;
    std::optional<std::string> title;

    Json toJSON() const;
    static MacSpace fromJSON(const Json& json);
    bool operator==(const MacSpace&) const = default;
};

// The Spaces of the display the phone shows, in the order the host keeps
// them, and which one is current.
struct MacSpaces {
    std::vector<MacSpace> spaces;
    std::uint64_t current = 0;

    Json toJSON() const;
    static MacSpaces fromJSON(const Json& json);
    bool operator==(const MacSpaces&) const = default;
};

}  // namespace vel
