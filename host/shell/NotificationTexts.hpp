#pragma once

#include "kit/protocol/messages/SessionEnums.hpp"
#include "platform/notify/DesktopNotifications.hpp"

#include <string>

namespace vel {

// The three notifications the host shows, with their identifiers; the
// names in them are plain text (the notifier escapes them where needed).
namespace NotificationTexts {

inline constexpr const char* update = "update";
inline constexpr const char* away = "away";
inline constexpr const char* accessibility = "accessibility";

DesktopNotification updateAvailable(const std::string& version);
DesktopNotification awayStopped(AwayStatus status, const std::string& hostName);
DesktopNotification cannotControl(const std::string& phoneName);

}  // namespace NotificationTexts

}  // namespace vel
