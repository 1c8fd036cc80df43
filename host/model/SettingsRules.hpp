#pragma once

#include "host/model/EngineSnapshot.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// The sections of the settings window, in sidebar order.
enum class HostSection { overview, iphones, away, privacy, general };

// The colours the window names; the widgets map them to pixels.
enum class Tint { blue, orange, teal, indigo, gray, green };

// What the settings window shows, as pure functions of one engine snapshot,
// so every text and decision can be checked without a window. The texts are
// the English keys; the widgets pass them through tr().
namespace SettingsRules {

inline constexpr HostSection allSections[] = {HostSection::overview, HostSection::iphones, HostSection::away,
                                              HostSection::privacy, HostSection::general};

std::string_view rawValue(HostSection section);
// Exactly one of the raw values, else none.
std::optional<HostSection> sectionNamed(std::string_view raw);
std::string_view title(HostSection section);
std::string_view symbol(HostSection section);
Tint tint(HostSection section);

// The sidebar badge of a row: the number of waiting pairing requests, or
// "!" for what needs the user; none when all is well.
std::optional<std::string> badge(HostSection section, const EngineSnapshot& state);

struct SidebarStatus {
    Tint dot;
    std::string text;
    bool operator==(const SidebarStatus&) const = default;
};
SidebarStatus sidebarStatus(const EngineSnapshot& state);

enum class Stage { needsPermissions, connected, unpaired, ready };
Stage stage(const EngineSnapshot& state);
Tint stageTint(Stage stage);
std::string_view stageSymbol(Stage stage);
std::string heroTitle(const EngineSnapshot& state);
std::string heroSubtitle(const EngineSnapshot& state);

// " · 43 ms" for 42.5; nothing for a time that is not finite or does not
// fit a whole number, which would otherwise print garbage.
std::string roundTripSuffix(std::optional<double> milliseconds);

// The phone used last: latest `lastSeen`, else `pairedAt`; of equal dates
// the earlier in the list. None for an empty list.
std::optional<std::size_t> mostRecentDevice(const std::vector<PairedDevice>& devices);

std::string awayTileValue(const EngineSnapshot& state);
std::string pairedTileValue(const EngineSnapshot& state);
bool showsActivity(const EngineSnapshot& state);

// Whether `device` is the phone of the active session (by name, as the
// session knows no device identifier).
bool connected(const PairedDevice& device, const EngineSnapshot& state);

// "Paired Mar 3, 2026 · Last used yesterday", in `locale` (an ICU locale
// name; empty for the current one).
std::string detailLine(const PairedDevice& device, Date now, const std::string& locale = {});

// A time of day in the short style of `locale` (empty: the current one).
std::string shortTime(Date date, const std::string& locale = {});

// A name from a phone or the machine, as one line of letters: line breaks
// and other control characters read as spaces.
std::string plainName(std::string_view name);

// Whether the application should run without a dock entry: only when no
// dock icon was asked for, the tray icon is shown, nothing forces it and
// the window is not on screen.
bool runsAsAccessory(bool showInDock, bool showInMenuBar, bool force, bool windowVisible);

// Whether this launch came from the login item: the autostart entry's flag,
// else an enabled login item within 90 s of the session's start.
bool launchedAtLogin(bool loginFlag, bool loginItemEnabled, std::optional<double> secondsSinceSessionStart);

}  // namespace SettingsRules

}  // namespace vel
