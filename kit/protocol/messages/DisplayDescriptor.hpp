#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace vel {

// One display the phone may choose to stream.
struct DisplayDescriptor {
    // The id of the entry that stands for all displays together.
    static constexpr std::uint32_t allDisplays = 0xFFFFFFFF;

    std::uint32_t id = 0;
    std::string name;
    std::int64_t width = 0;  // points
    std::int64_t height = 0;
    bool isMain = false;

    Json toJSON() const;
    static DisplayDescriptor fromJSON(const Json& json);
    bool operator==(const DisplayDescriptor&) const = default;
};

}  // namespace vel

template <>
struct std::hash<vel::DisplayDescriptor> {
    std::size_t operator()(const vel::DisplayDescriptor& d) const noexcept {
        std::size_t h = std::hash<std::uint32_t>()(d.id);
        for (std::size_t part : {std::hash<std::string>()(d.name), std::hash<std::int64_t>()(d.width),
                                 std::hash<std::int64_t>()(d.height), std::hash<bool>()(d.isMain)})
            h = h * 31 + part;
        return h;
    }
};
