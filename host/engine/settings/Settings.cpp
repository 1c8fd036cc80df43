/*
 * Reads the stored settings into the values the engine works with, letting command-line choices
 * win over the user defaults and table defaults fill the gaps.
 */
#include "host/engine/settings/Settings.hpp"

namespace vel {

bool storedValue(const UserDefaults& defaults, const Setting<bool>& setting) {
    return defaults.boolean(std::string(setting.key)).value_or(setting.defaultValue);
}

std::string storedValue(const UserDefaults& defaults, const Setting<std::string>& setting) {
    return defaults.text(std::string(setting.key)).value_or(setting.defaultValue);
}

// The newest key wins and older ones count only in its absence. With keepAwakeOn absent,
// keepAwakeMode "never" and keepAwake true, the result is false, as the mode is asked first.
bool readKeepAwakeSetting(const UserDefaults& defaults) {
    if (auto on = defaults.boolean(std::string(settings::keepAwake.key))) return *on;
    if (auto mode = defaults.text("keepAwakeMode")) return *mode != "never";
    if (auto old = defaults.boolean("keepAwake")) return *old;
    return settings::keepAwake.defaultValue;
}

EngineSettings readSettings(const UserDefaults& defaults, const HostConfig& config) {
    using namespace settings;
    EngineSettings s;
    s.relayAddress = config.relayOverride
                         ? config.relayOverride->description()
                         : storedValue(defaults, relayAddress);
    // A relay given on the command line would be pointless with remote access stored as off, so it
    // forces that on.
    s.remoteAccess = config.relayOverride ? true : storedValue(defaults, remoteAccess);
    s.shareAudio = storedValue(defaults, shareAudio);
    s.shareClipboard = storedValue(defaults, shareClipboard);
    s.lockScreenOnPhone = storedValue(defaults, lockScreenOnPhone);
    // The dry run is tested first, so it turns the cover on even when headless is set too.
    s.coverScreen = config.coverDryRun ? true : config.headless ? false : storedValue(defaults, coverScreen);
    s.keepAwake = readKeepAwakeSetting(defaults);
    s.reachAnywhere = config.mapPort ? true : storedValue(defaults, reachAnywhere);
    return s;
}

}  // namespace vel
