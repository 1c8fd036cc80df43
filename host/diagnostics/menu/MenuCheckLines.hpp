#pragma once

#include "kit/base/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The menu self-test's arithmetic and report lines, apart from the desktop
// they describe. Pure; every frame and point is in X root coordinates
// (origin at the top left of the whole desktop, y growing downwards).
namespace MenuCheckLines {

// The point to click for the icon in `iconWindow` on screen `iconScreen` of
// `screens`: the icon's offset from the top right corner of its own screen,
// carried over to the screen at `display`. None when there are no screens,
// no icon window, or `display` is outside the list.
std::optional<Point> clickPoint(const std::optional<Rect>& iconWindow, const std::vector<Rect>& screens,
                                std::size_t iconScreen, std::int64_t display);

// Whether a window is on the desktop the user sees: without desktops of a
// window manager every window is; an unmanaged window (no desktop of its
// own) or one on all desktops is on every one of them.
bool onCurrentDesktop(bool exists, std::optional<std::uint32_t> windowDesktop,
                      std::optional<std::uint32_t> currentDesktop);

struct WindowState {
    std::string className;
    bool visible = false;
    bool here = false;
};

// What one moment of the test looks like.
struct State {
    std::int64_t clicks = 0;
    bool shown = false;
    bool visible = false;
    bool onThisDesktop = false;
    std::optional<Rect> frame;
    std::optional<std::size_t> display;
    std::optional<std::string> frontApp;
    std::optional<Rect> iconWindow;
    bool iconOnThisDesktop = false;
    int policy = 0;  // 0 regular, 1 accessory
    std::vector<WindowState> windows;
};

std::string noIcon(std::int64_t display);
std::string clicking(std::int64_t display);
std::string accessibility(bool trusted, bool mayPost);
std::string start(const std::optional<std::string>& frontApp, const std::vector<Rect>& screens);
// "icon at (x, y)", each coordinate with a fractional part.
std::string iconAt(Point point);
std::string state(const std::string& label, const State& state);

// The lines joined by "\n", with a final "\n".
std::string report(const std::vector<std::string>& lines);

}  // namespace MenuCheckLines

}  // namespace vel
