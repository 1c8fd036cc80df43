#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vel {

// One command from a phone's widget, carried in a command-purpose hello.
// Every command is answered with a status report.
struct MacCommand {
    enum class Action : std::uint8_t {
        status,
        lock,
        keepAwake,
        playPause,
        next,
        previous,
        showSpace,
        setClipboard,
        getClipboard,
        wakeDisplay,
    };

    Action action = Action::status;
    std::optional<bool> on;  // keepAwake: absent counts as on
    std::optional<std::uint64_t> space;  // showSpace
    std::optional<std::string> text;  // setClipboard
    std::optional<bool> icons;  // the answer carries application icons

    Json toJSON() const;
    static MacCommand fromJSON(const Json& json);
    bool operator==(const MacCommand&) const = default;
};

}  // namespace vel

template <>
struct vel::JsonEnum<vel::MacCommand::Action> {
    using A = MacCommand::Action;
    static constexpr std::array cases{
        std::pair{A::status, std::string_view("status")},
        std::pair{A::lock, std::string_view("lock")},
        std::pair{A::keepAwake, std::string_view("keepAwake")},
        std::pair{A::playPause, std::string_view("playPause")},
        std::pair{A::next, std::string_view("next")},
        std::pair{A::previous, std::string_view("previous")},
        std::pair{A::showSpace, std::string_view("showSpace")},
        std::pair{A::setClipboard, std::string_view("setClipboard")},
        std::pair{A::getClipboard, std::string_view("getClipboard")},
        std::pair{A::wakeDisplay, std::string_view("wakeDisplay")},
    };
};
