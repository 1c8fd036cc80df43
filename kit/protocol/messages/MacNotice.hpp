#pragma once

#include "kit/base/VelJSON.hpp"

#include <optional>

namespace vel {

// A notice about the Mac's own state.
struct MacNotice {
    bool prompt = false;  // a prompt waits on the Mac's own screen
    std::optional<bool> waking;
    std::optional<bool> lidClosed;
    std::optional<bool> onBattery;

    Json toJSON() const;
    static MacNotice fromJSON(const Json& json);
    bool operator==(const MacNotice&) const = default;
};

}  // namespace vel
