#pragma once

#include "host/engine/EngineState.hpp"
#include "host/engine/EngineTypes.hpp"
#include "host/engine/HostConfig.hpp"
#include "platform/system/UserDefaults.hpp"

#include <string>
#include <string_view>

namespace vel {

// What assigning a setting sets off, besides storing it.
enum class SettingEffect {
    none,
    restartRelay,         // engine queue
    applyLockScreenMode,  // engine queue
    applyCover,           // engine queue
    applyPortMapping,     // engine queue
    holdSleep,            // at once, on the main thread
};

// One persisted setting: its key in the user defaults, its value when the
// user never chose one, where the engine publishes it, where the engine
// queue keeps it (none for what only the windows use), and its effect.
template <typename T>
struct Setting {
    std::string_view key;
    T defaultValue;
    T EngineState::*shown;
    T EngineSettings::*field = nullptr;
    SettingEffect effect = SettingEffect::none;
};

// The table of the host's settings; each default is written here and nowhere else.
namespace settings {
inline const Setting<std::string> relayAddress{"relayAddress", "", &EngineState::relayAddress,
                                               &EngineSettings::relayAddress, SettingEffect::restartRelay};
inline constexpr Setting<bool> remoteAccess{"remoteAccess", true, &EngineState::remoteAccess,
                                            &EngineSettings::remoteAccess, SettingEffect::restartRelay};
inline constexpr Setting<bool> shareAudio{"shareAudio", true, &EngineState::shareAudio, &EngineSettings::shareAudio,
                                          SettingEffect::none};
inline constexpr Setting<bool> shareClipboard{"shareClipboard", true, &EngineState::shareClipboard,
                                              &EngineSettings::shareClipboard, SettingEffect::none};
inline constexpr Setting<bool> lockScreenOnPhone{"lockScreenOnPhone", true, &EngineState::lockScreenOnPhone,
                                                 &EngineSettings::lockScreenOnPhone,
                                                 SettingEffect::applyLockScreenMode};
inline constexpr Setting<bool> coverScreen{"coverScreen", false, &EngineState::coverScreen,
                                           &EngineSettings::coverScreen, SettingEffect::applyCover};
inline constexpr Setting<bool> keepAwake{"keepAwakeOn", true, &EngineState::keepAwake, &EngineSettings::keepAwake,
                                         SettingEffect::holdSleep};
inline constexpr Setting<bool> reachAnywhere{"reachAnywhere", false, &EngineState::reachAnywhere,
                                             &EngineSettings::reachAnywhere, SettingEffect::applyPortMapping};
// The windows' own, whose effects the windows carry out: whether the status
// icon shows, whether a taskbar entry stays without a window, and where the
// settings window was last (Qt's saved geometry, in Base64).
inline constexpr Setting<bool> showInMenuBar{"showInMenuBar", true, &EngineState::showInMenuBar};
inline constexpr Setting<bool> showInDock{"showInDock", false, &EngineState::showInDock};
inline const Setting<std::string> windowFrame{"VelmoraHostMain", "", &EngineState::windowFrame};
}  // namespace settings

// The stored value, or the default when none (or one of another kind) is stored.
bool storedValue(const UserDefaults& defaults, const Setting<bool>& setting);
std::string storedValue(const UserDefaults& defaults, const Setting<std::string>& setting);

// The settings as stored, with what the command line forces in their place
// (values forced are not written back).
EngineSettings readSettings(const UserDefaults& defaults, const HostConfig& config);
// The first keep-awake value from the user defaults, including the older keys.
bool readKeepAwakeSetting(const UserDefaults& defaults);

}  // namespace vel
