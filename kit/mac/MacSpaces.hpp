#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <functional>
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

    // The position of the current space in the list.
    std::optional<std::int64_t> currentIndex() const;
    // How many places `to` lies right of `from` (negative: to the left);
    // none when either is not in the list.
    std::optional<std::int64_t> steps(std::uint64_t to, std::uint64_t from) const;
    std::optional<std::int64_t> steps(std::uint64_t to) const { return steps(to, current); }

    // The spaces of one display from a window-server description: an array
    // of display entries, each with its "Display Identifier", "Spaces" and
    // "Current Space". `bundleID` names the application of a process.
    using BundleLookup = std::function<std::optional<std::string>(std::int32_t pid)>;
    static std::optional<MacSpaces> parse(const Json& displays, const std::optional<std::string>& displayUUID,
                                          const BundleLookup& bundleID);

    Json toJSON() const;
    static MacSpaces fromJSON(const Json& json);
    bool operator==(const MacSpaces&) const = default;
};

}  // namespace vel
