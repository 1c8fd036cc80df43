#include "host/settings/LoginLaunch.hpp"

#include "host/settings/SettingsRules.hpp"
#include "platform/system/SessionStart.hpp"

namespace vel {

bool launchedAtLogin(bool loginFlag, const LoginItem& loginItem) {
    if (loginFlag) return true;
    const bool enabled = loginItem.enabled();
    return SettingsRules::launchedAtLogin(false, enabled, enabled ? secondsSinceSessionStart() : std::nullopt);
}

}  // namespace vel
