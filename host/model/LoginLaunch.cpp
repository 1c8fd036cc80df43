/*
 * Collects what the rule in SettingsRules needs to judge the launch, opening the system bus only
 * if the answer depends on it.
 */
#include "host/model/LoginLaunch.hpp"

#include "host/model/SettingsRules.hpp"
#include "platform/dbus/DbusBus.hpp"
#include "platform/system/SessionStart.hpp"

namespace vel {

bool launchedAtLogin(bool loginFlag, const LoginItem& loginItem) {
    if (loginFlag) return true;
    const bool enabled = loginItem.enabled();
    std::optional<double> sinceStart;
    if (enabled) sinceStart = secondsSinceSessionStart(*DbusBus::open(DbusBus::Kind::system));
    // An empty sinceStart, as a disabled item leaves it, makes the rule answer false.
    return SettingsRules::launchedAtLogin(false, enabled, sinceStart);
}

}  // namespace vel
