#pragma once

#include "kit/base/VelJSON.hpp"
#include "kit/mac/MacCommand.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vel {

// What the phone asks for: sent in its hello and again, whole, whenever the
// user changes a choice.
struct ClientInfo {
    std::string deviceName;
    std::int64_t viewportWidth = 0;
    std::int64_t viewportHeight = 0;
    PathKind path = PathKind::lan;
    StreamQuality quality = StreamQuality::automatic;
    bool audio = false;
    bool clipboard = false;
    std::string appVersion;
    std::optional<std::uint32_t> displayID;  // DisplayDescriptor::allDisplays for all at once
    std::optional<bool> lowPower;
    std::optional<SessionPurpose> purpose;  // absent means stream
    std::optional<FrameRate> frameRate;
    std::optional<std::int64_t> maxFPS;
    std::optional<bool> localPointer;
    std::optional<double> zoom;  // must be finite to be written
    std::optional<bool> largerText;
    std::optional<MacCommand> command;
    std::optional<bool> phoneShape;

    Json toJSON() const;
    static ClientInfo fromJSON(const Json& json);
    bool operator==(const ClientInfo&) const = default;
};

}  // namespace vel
