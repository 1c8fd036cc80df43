/*
 * Decides what the settings window shows for a given snapshot, and whether the application runs as
 * an accessory or was started by login. The stage is the centre: heroTitle and heroSubtitle switch
 * on it, while stageTint and stageSymbol take it as an argument. Missing permissions outrank a
 * session in both the stage and the sidebar. Device and host names reach the text through
 * plainName. Results depend on the arguments and one constant table, so no order of calls is
 * needed.
 */
#include "host/model/SettingsRules.hpp"

#include "host/model/MenuTexts.hpp"
#include "kit/base/Unicode.hpp"

#include <cmath>
#include <limits>

namespace vel::SettingsRules {

namespace {

// What the sidebar knows of one section; raw is the name that sectionNamed looks up. The views
// point at string literals, so they stay valid for the whole run.
struct SectionInfo {
    HostSection section;
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
    Tint tint;
};

// Rows must stand in the order of HostSection's enumerators, because info uses the enumerator's
// value as the index. A new section needs its row at the matching place, or titles and symbols
// shift to the wrong section.
constexpr SectionInfo sections[] = {
    {HostSection::overview, "overview", "Overview", "laptopcomputer.and.iphone", Tint::blue},
    {HostSection::iphones, "iphones", "iPhones", "iphone", Tint::orange},
    {HostSection::away, "away", "Away from Home", "globe", Tint::teal},
    {HostSection::privacy, "privacy", "Screen & Privacy", "eye.slash.fill", Tint::indigo},
    {HostSection::general, "general", "General", "gearshape.fill", Tint::gray},
};

const SectionInfo& info(HostSection section) { return sections[static_cast<std::size_t>(section)]; }

bool permissionsGranted(const EngineSnapshot& state) {
    return state.screenRecordingGranted && state.accessibilityGranted;
}

}  // namespace

std::string_view rawValue(HostSection section) { return info(section).raw; }
std::string_view title(HostSection section) { return info(section).title; }
std::string_view symbol(HostSection section) { return info(section).symbol; }
Tint tint(HostSection section) { return info(section).tint; }

std::optional<HostSection> sectionNamed(std::string_view raw) {
    // The match is exact, including case; an unknown name gives nullopt and leaves the choice to
    // the caller.
    for (const auto& s : sections)
        if (s.raw == raw) return s.section;
    return std::nullopt;
}

std::optional<std::string> badge(HostSection section, const EngineSnapshot& state) {
    switch (section) {
    case HostSection::overview:
        // Waiting requests come first: with 2 pending and permissions missing the badge is "2",
        // not "!".
        if (!state.pendingPairings.empty()) return std::to_string(state.pendingPairings.size());
        if (!permissionsGranted(state)) return "!";
        return std::nullopt;
    case HostSection::away:
        if (MenuTexts::awayStopped(state)) return "!";
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

SidebarStatus sidebarStatus(const EngineSnapshot& state) {
    if (!permissionsGranted(state)) return {Tint::orange, "Needs permissions"};
    if (state.activeSession) return {Tint::green, "Connected: " + plainName(state.activeSession->deviceName)};
    return {Tint::blue, "Ready"};
}

// The first match wins, so a session counts as connected even if the list of paired devices is
// empty.
Stage stage(const EngineSnapshot& state) {
    if (!permissionsGranted(state)) return Stage::needsPermissions;
    if (state.activeSession) return Stage::connected;
    if (state.pairedDevices.empty()) return Stage::unpaired;
    return Stage::ready;
}

Tint stageTint(Stage stage) {
    switch (stage) {
    case Stage::needsPermissions:
        return Tint::orange;
    case Stage::connected:
        return Tint::green;
    // Unpaired and ready share this tint.
    default:
        return Tint::blue;
    }
}

std::string_view stageSymbol(Stage stage) {
    switch (stage) {
    case Stage::needsPermissions:
        return "exclamationmark";
    case Stage::connected:
        return "checkmark";
    case Stage::unpaired:
        return "plus";
    case Stage::ready:
        return "wifi";
    }
    return {};
}

std::string heroTitle(const EngineSnapshot& state) {
    switch (stage(state)) {
    case Stage::needsPermissions:
        return "Almost ready";
    case Stage::connected:
        // stage reports connected only with a session present; the check keeps the dereference
        // valid by itself.
        return state.activeSession ? plainName(state.activeSession->deviceName) : std::string();
    case Stage::unpaired:
        return "Pair your iPhone";
    case Stage::ready:
        return "Ready for your iPhone";
    }
    return {};
}

std::string roundTripSuffix(std::optional<double> milliseconds) {
    // A missing time, NaN and infinity all leave the suffix out, so the caller can append the
    // result unconditionally.
    if (!milliseconds || !std::isfinite(*milliseconds)) return {};
    const double rounded = std::round(*milliseconds);  // halves away from zero
    // Beyond ±2^63 the conversion is undefined; such a time is not a measurement.
    if (rounded >= 9223372036854775807.0 || rounded < -9223372036854775807.0) return {};
    // A time of 12.5 arrives here as 13 and gives " · 13 ms".
    return " \u00B7 " + std::to_string(static_cast<long long>(rounded)) + " ms";
}

std::optional<std::size_t> mostRecentDevice(const std::vector<PairedDevice>& devices) {
    std::optional<std::size_t> best;
    Date bestDate{};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // A device not used since pairing counts by its pairing date, so a phone paired today
        // ranks above one last used yesterday.
        const Date date = devices[i].lastSeen.value_or(devices[i].pairedAt);
        // The first device is taken whatever its date. After that only a strictly later date wins,
        // so a tie keeps the earlier entry, and an empty list leaves best unset.
        if (!best || date > bestDate) best = i, bestDate = date;
    }
    return best;
}

std::string heroSubtitle(const EngineSnapshot& state) {
    const std::string host = plainName(state.hostName);
    switch (stage(state)) {
    case Stage::needsPermissions:
        return "Allow Screen Recording and Accessibility so your iPhone can see and control this computer.";
    case Stage::connected:
        if (!state.activeSession) return {};
        return "Connected \u00B7 " + MenuTexts::pathText(state.activeSession->path) +
               roundTripSuffix(state.activeSession->roundTripMs);
    case Stage::unpaired:
        return "Open Velmora on your iPhone, on the same Wi-Fi as this computer, and tap \u201C" + host + "\u201D.";
    case Stage::ready: {
        // The ready stage implies at least one paired device, so recent is set; it is still
        // checked before it serves as an index.
        const auto recent = mostRecentDevice(state.pairedDevices);
        const std::string name = recent ? state.pairedDevices[*recent].deviceName : std::string();
        // An empty name or the plain "iPhone" tells the user nothing more, so both take the
        // general wording below.
        if (!name.empty() && name != "iPhone")
            return "Open Velmora on " + plainName(name) + " and tap \u201C" + host +
                   "\u201D. It works from anywhere with Away from Home.";
        return "Open Velmora on your iPhone and tap \u201C" + host + "\u201D. It works from anywhere with Away from Home.";
    }
    }
    return {};
}

std::string awayTileValue(const EngineSnapshot& state) {
    if (MenuTexts::awayStopped(state)) return "Stopped working";
    // Tested before reachAnywhere, since an online relay gives access even with router forwarding
    // off.
    if (state.relayStatus.kind() == RelayHostAgent::Status::Case::online) return "On, through relay";
    if (!state.reachAnywhere) return "Off";
    if (state.portStatus.kind == PortMapperStatus::Kind::mapped) return "On";
    // Also reached when the router is blocked or failed but a usable relay, not online yet, could
    // stand in.
    return "Checking\u2026";
}

std::string pairedTileValue(const EngineSnapshot& state) {
    if (state.pairedDevices.empty()) return "None yet";
    return std::to_string(state.pairedDevices.size());
}

bool showsActivity(const EngineSnapshot& state) {
    // Each optional counts by being present, whatever it holds.
    return state.activeSession || state.lastReceivedFile || state.lastError;
}

bool connected(const PairedDevice& device, const EngineSnapshot& state) {
    return state.activeSession && state.activeSession->deviceName == device.deviceName;
}

std::string plainName(std::string_view name) {
    const std::string valid = decodeUTF8Lossy(name);
    std::string spaced;
    for (std::size_t offset = 0; offset < valid.size();) {
        const auto decoded = decodeUTF8At(valid, offset);
        if (!decoded) break;
        const char32_t c = decoded->value;
        // peerText would delete control characters and join the words around them, and it lets
        // U+2028 and U+2029 through. Turning them into spaces first makes "My\nPhone" read "My
        // Phone" and keeps a name on one line.
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
        if (control)
            spaced += ' ';
        else
            spaced.append(valid, offset, decoded->length);
        offset += decoded->length;
    }
    return MenuTexts::peerText(spaced);
}

bool runsAsAccessory(bool showInDock, bool showInMenuBar, bool force, bool windowVisible) {
    // Leaving the dock needs all four conditions: the menu bar icon must remain as a way in, and a
    // visible window or force keeps the application regular.
    return !showInDock && showInMenuBar && !force && !windowVisible;
}

bool launchedAtLogin(bool loginFlag, bool loginItemEnabled, std::optional<double> secondsSinceSessionStart) {
    if (loginFlag) return true;
    // An enabled login item alone proves nothing, as the application may be opened by hand later.
    // An unknown time counts as no; 89.9 seconds passes and 90 does not.
    return loginItemEnabled && secondsSinceSessionStart && *secondsSinceSessionStart < 90;
}

}  // namespace vel::SettingsRules
