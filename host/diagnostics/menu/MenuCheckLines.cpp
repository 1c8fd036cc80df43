/*
 * Works out where to click for a tray icon and turns what the menu self-test saw into report text.
 * The geometry and desktop checks answer from their arguments alone, so callers gather screens,
 * windows and desktops first. The text builders put a placeholder where the front app or display
 * is unknown, and the finished lines are joined into one text at the end.
 */
#include "host/diagnostics/menu/MenuCheckLines.hpp"

#include "host/diagnostics/cover/CoverTestLines.hpp"
#include "host/shell/RoomChecks.hpp"


namespace vel::MenuCheckLines {

namespace {

// The window manager's mark for a window shown on all desktops; it is no desktop number, so it
// must be caught before the comparison with the current one.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

std::optional<Point> clickPoint(const std::optional<Rect>& iconWindow, const std::vector<Rect>& screens,
                                std::size_t iconScreen, std::int64_t display) {
    if (!iconWindow || screens.empty() || iconScreen >= screens.size()) return std::nullopt;
    // Displays count from 0: with two screens, 0 and 1 pass, while -1 and 2 give no point.
    if (display < 0 || static_cast<std::size_t>(display) >= screens.size()) return std::nullopt;
    const Rect& icon = screens[iconScreen];
    const Rect& target = screens[static_cast<std::size_t>(display)];
    const double midX = iconWindow->x + iconWindow->width / 2;
    const double midY = iconWindow->y + iconWindow->height / 2;
    // Measured from the right edge, so screens of different widths work: an icon centred at x 1800
    // on a screen ending at 1920 is 120 from the edge, which gives 4360 on a screen ending at
    // 4480.
    return Point{target.maxX() - (icon.maxX() - midX), target.minY() + (midY - icon.minY())};
}

bool onCurrentDesktop(bool exists, std::optional<std::uint32_t> windowDesktop,
                      std::optional<std::uint32_t> currentDesktop) {
    if (!exists) return false;
    if (!currentDesktop || !windowDesktop || *windowDesktop == allDesktops) return true;
    return *windowDesktop == *currentDesktop;
}

// MenuChecks compares a report's single line with this text to tell that nothing could be clicked,
// so both sides must build it here.
std::string noIcon(std::int64_t display) { return "no icon, or no display " + std::to_string(display); }

std::string clicking(std::int64_t display) {
    return "clicking in display " + std::to_string(display) + "'s menu bar";
}

std::string accessibility(bool trusted, bool mayPost) {
    return "accessibility " + flag(trusted) + ", may post events " + flag(mayPost);
}

std::string start(const std::optional<std::string>& frontApp, const std::vector<Rect>& screens) {
    std::string frames;
    for (const auto& screen : screens) {
        if (!frames.empty()) frames += ", ";
        frames += "\"" + RoomChecks::frameText(screen) + "\"";
    }
    return "front app at start: " + frontApp.value_or("?") + ", screens [" + frames + "]";
}

std::string iconAt(Point point) { return "icon at " + coverTestLines::pointText(point); }

std::string state(const std::string& label, const State& s) {
    std::string windows;
    for (const auto& window : s.windows) {
        if (!windows.empty()) windows += ", ";
        windows += window.className + (window.visible ? " visible" : " hidden") + (window.here ? " here" : " elsewhere");
    }
    return label + ": clicks reached the menu " + std::to_string(s.clicks) + ", shown " + flag(s.shown) +
           ", visible " + flag(s.visible) + ", on this space " + flag(s.onThisDesktop) + ", frame " +
           RoomChecks::frameText(s.frame) + ", on display " + (s.display ? std::to_string(*s.display) : "-") +
           ", front app " + s.frontApp.value_or("?") + ", icon window " + RoomChecks::frameText(s.iconWindow) +
           " on this space " + flag(s.iconOnThisDesktop) + ", policy " + std::to_string(s.policy) + ", windows " +
           windows;
}

std::string report(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

}  // namespace vel::MenuCheckLines
