#pragma once

#include "host/diagnostics/menu/MenuCheck.hpp"
#include "host/diagnostics/menu/MenuCheckLines.hpp"
#include "host/diagnostics/menu/MenuCheckPointer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSystemTrayIcon;
class QWidget;

namespace vel {

class AtomCache;
class HostApplication;
class XcbConnection;

// The desktop as the menu self-test sees and moves it: the screens and this
// application's windows through Qt, the window manager's desktops and
// active window through the X server, and the pointer through XTEST. Frames
// and points are Qt's (the X server's divided by a scaled screen's pixel
// ratio); only the posted events are in the X server's pixels.
//
// Main queue; one per test, for as long as the test runs. Without an X
// connection it reads no desktops and no active window; without XTEST it
// posts nothing.
class MenuCheckDesktop {
public:
    MenuCheckDesktop();
    ~MenuCheckDesktop();
    MenuCheckDesktop(const MenuCheckDesktop&) = delete;
    MenuCheckDesktop& operator=(const MenuCheckDesktop&) = delete;

    // Qt's screens in its order, the primary first.
    static std::vector<Rect> screens();
    // Where to click for `icon` on screen `display`; none without an icon
    // whose place the tray tells, or without that screen.
    static std::optional<Point> clickPoint(const QSystemTrayIcon* icon, std::int64_t display);
    // The application's windows in the order they were made.
    static std::vector<QWidget*> windows();

    // The class of the active window's application, when one is active.
    std::optional<std::string> frontApp();
    bool onCurrentDesktop(const QWidget* window);
    std::vector<MenuCheckLines::WindowState> windowStates();

    // None when the display takes no posted input.
    MenuCheckPointer* pointer() const { return pointer_.get(); }

private:
    std::optional<std::uint32_t> desktopOf(std::uint32_t window, const char* property);

    std::unique_ptr<XcbConnection> x_;
    std::unique_ptr<AtomCache> atoms_;
    std::unique_ptr<MenuCheckPointer> pointer_;
};

// Closes the first visible window with a title bar, such as the settings
// window, in the application's order; never a popup, the icon or a notice
// without a frame. Nothing when none is open.
void closeFirstTitledWindow();

// The hooks of one test of `application`'s icon and popover; the test ends
// through `finish`.
MenuCheck::Hooks menuCheckHooks(HostApplication& application, std::shared_ptr<const bool> alive,
                                std::function<void(std::vector<std::string>)> finish);

}  // namespace vel
