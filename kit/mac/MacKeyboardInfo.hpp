#pragma once

#include "kit/base/VelJSON.hpp"
#include "kit/mac/KeyboardShape.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The Mac's current keyboard input source as the phone's keyboard draws it:
// the character of each key per modifier state, and the sources the user
// can switch to.
struct MacKeyboardInfo {
    struct Cap {
        std::uint16_t code = 0;  // Mac virtual key code
        std::string base;
        std::string shift;
        std::optional<std::string> option;
        std::optional<std::string> optionShift;

        Json toJSON() const;
        static Cap fromJSON(const Json& json);
        bool operator==(const Cap&) const = default;
    };

    struct Source {
        std::string id;
        std::string name;

        Json toJSON() const;
        static Source fromJSON(const Json& json);
        bool operator==(const Source&) const = default;
    };

    std::string id;
    std::string name;
    std::vector<Cap> caps;
    std::vector<Source> sources;
    std::optional<KeyboardShape> shape;

    Json toJSON() const;
    static MacKeyboardInfo fromJSON(const Json& json);
    bool operator==(const MacKeyboardInfo&) const = default;
};

}  // namespace vel
