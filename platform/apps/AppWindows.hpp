#pragma once

#include "platform/apps/ApplicationScan.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vel {

// The open windows of the desktop, as far as opening an application needs
// them: whether an application already has one, and bringing it forward.
class AppWindows {
public:
    virtual ~AppWindows() = default;
    // Brings a window of `app` forward when it has one (matched by its
    // WM_CLASS against StartupWMClass, else against the id or the program's
    // name `program`); false when it has none or windows cannot be seen.
    virtual bool activate(const InstalledApp& app, const std::string& program) = 0;
};

// The windows of the X display `display` ($DISPLAY when none), through the
// window manager's client list; a fresh connection per call, on the
// caller's thread. Without a display it activates nothing.
std::unique_ptr<AppWindows> makeX11AppWindows(std::optional<std::string> display = std::nullopt);

// Whether a window whose WM_CLASS is (`instance`, `windowClass`) belongs to
// `app` started as `program`: StartupWMClass exactly, when the entry has
// one; else the id or the program's file name, ASCII case ignored.
bool windowBelongsTo(const InstalledApp& app, const std::string& program, std::string_view instance,
                     std::string_view windowClass);

}  // namespace vel
