#pragma once

#include "kit/protocol/messages/SessionEnums.hpp"

#include <optional>
#include <string>

namespace vel {

// The user's notification that reaching this computer from away stopped
// working, and its withdrawal. The tray application fills it in; a headless
// host has none and never asks. Called on the main queue.
class AwayNotifications {
public:
    virtual ~AwayNotifications() = default;
    virtual void post(AwayStatus status, const std::string& hostName) = 0;
    virtual void remove() = 0;
};

// What one away diagnosis does about the notification and the remembered
// "away access worked" flag: a stop after it worked is announced once, a
// firewall in the way every time it is found.
struct AwayNotice {
    enum class Action { none, remove, post };
    Action action = Action::none;
    std::optional<bool> awayWorked;  // the flag's new value, when it changes

    static AwayNotice decide(AwayStatus status, bool awayWorked);
    bool operator==(const AwayNotice&) const = default;
};

}  // namespace vel
