#pragma once

#include "kit/base/VelJSON.hpp"
#include "kit/mac/FrontAppInfo.hpp"
#include "kit/mac/MacSpaces.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vel {

// The Mac's state for the phone's widgets: the answer to a status request
// and to every widget command.
struct MacStatus {
    struct Battery {
        std::int64_t level = 0;  // percent
        bool charging = false;
        bool pluggedIn = false;
        std::optional<std::int64_t> minutesLeft;

        Json toJSON() const;
        static Battery fromJSON(const Json& json);
        bool operator==(const Battery&) const = default;
    };

    struct NowPlaying {
        std::string appID;
        std::string appName;
        std::string title;
        std::optional<std::string> artist;
        std::optional<std::string> album;
        bool playing = false;
        std::optional<Bytes> artwork;  // JPEG

        Json toJSON() const;
        static NowPlaying fromJSON(const Json& json);
        bool operator==(const NowPlaying&) const = default;
    };

    // Characters of clipboard text an ordinary report carries.
    static constexpr std::int64_t clipboardLimit = 400;

    std::string hostName;
    std::optional<std::string> model;
    std::optional<Battery> battery;
    std::optional<std::int64_t> storageFree;
    std::optional<std::int64_t> storageTotal;
    std::optional<double> cpu;     // 0 … 1
    std::optional<double> memory;  // 0 … 1
    bool locked = false;
    bool keepAwake = false;
    std::optional<bool> displayAsleep;
    std::optional<FrontAppInfo> frontApp;
    std::optional<NowPlaying> nowPlaying;
    std::optional<std::string> clipboard;
    std::optional<MacSpaces> spaces;
    std::optional<std::map<std::string, Bytes>> icons;  // PNG by bundle identifier
    std::optional<Bytes> picture;                       // JPEG

    // A battery says laptop; else the model's name does; knowing neither,
    // the widget assumes one.
    bool isLaptop() const;
    static bool isLaptopModel(const std::string& model);
    // 0 … 1 of the volume in use; none without both figures or with a total of 0.
    std::optional<double> storageUsed() const;

    Json toJSON() const;
    static MacStatus fromJSON(const Json& json);
    bool operator==(const MacStatus&) const = default;
};

}  // namespace vel
