#include "host/engine/settings/Settings.hpp"

namespace vel {

namespace {

bool stored(const UserDefaults& defaults, const Setting<bool>& setting) {
    return defaults.boolean(std::string(setting.key)).value_or(setting.defaultValue);
}

}  // namespace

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
                         : defaults.text(std::string(relayAddress.key)).value_or(relayAddress.defaultValue);
    s.remoteAccess = config.relayOverride ? true : stored(defaults, remoteAccess);
    s.shareAudio = stored(defaults, shareAudio);
    s.shareClipboard = stored(defaults, shareClipboard);
    s.lockScreenOnPhone = stored(defaults, lockScreenOnPhone);
    s.coverScreen = config.coverDryRun ? true : config.headless ? false : stored(defaults, coverScreen);
    s.keepAwake = readKeepAwakeSetting(defaults);
    s.reachAnywhere = config.mapPort ? true : stored(defaults, reachAnywhere);
    return s;
}

}  // namespace vel
