#pragma once

#include "host/engine/EngineTypes.hpp"
#include "kit/protocol/messages/ClientInfo.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace vel {

// What the streaming phone's request turns into: the display to share, the
// frame rate, the capture size and the video bit rate. Pure rules over a
// snapshot of the computer's displays, so every table is tested alone.
struct MediaChoices {
    bool testPattern = false;
    std::vector<ListedDisplay> displays;
    // The display the media source shares now; none means the main one.
    std::optional<std::uint32_t> currentDisplay;

    // None means the main display.
    std::optional<std::uint32_t> displayToShare(const ClientInfo& info) const;
    // The slowest refresh rate among the displays a picture of `display`
    // shows, in whole Hz; 60 where nothing is known.
    std::int64_t lowestRefreshRate(std::optional<std::uint32_t> display) const;
    std::int64_t frameRate(const ClientInfo& info) const;
    // The size asked of the media source, unrounded; the source derives its
    // real picture size from it.
    Size streamSize(const ClientInfo& info) const;

    // Bits per second for frames of width × height at `targetFPS`.
    static std::int64_t bitrate(const ClientInfo& info, double width, double height, std::int64_t targetFPS);
    // How many bytes may wait unsent on a session's connection before its
    // video is held back: more on the home network than across the internet.
    static std::int64_t videoBytesInFlightLimit(PathKind sessionPath, const std::optional<ClientInfo>& info);
    // Sound is dropped above this many waiting bytes.
    static constexpr std::int64_t audioBytesInFlightLimit = 2'999'999;
};

}  // namespace vel
