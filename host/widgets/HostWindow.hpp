#pragma once

#include "host/engine/files/DownloadsAccess.hpp"
#include "host/model/EngineModel.hpp"
#include "host/model/SettingsRules.hpp"
#include "host/widgets/MenuActions.hpp"
#include "platform/system/LoginItem.hpp"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

namespace vel {

// The application's one window as the shell keeps it: the shell shows,
// hides and remembers it, and the settings build what it shows. Handing the
// shell a way to make one keeps the shell and the settings from naming each
// other. Main thread only; the model and login item outlive it.
class HostWindow : public QMainWindow {
public:
    using QMainWindow::QMainWindow;

    // None selects no section and shows the Overview.
    virtual void select(std::optional<HostSection> section) = 0;
    virtual std::optional<HostSection> section() const = 0;

    // Runs after the window was closed, once it no longer shows.
    std::function<void()> onHidden;
    // Runs whenever the window moved or changed its size.
    std::function<void()> onFrameChanged;
    // What the General pane uses beside the model; set before it shows.
    std::shared_ptr<DownloadsAccess> downloads;
    std::function<void()> applyMenuBarVisibility;
};

// Makes the window on first show; the caller owns it.
using MakeHostWindow = std::function<HostWindow*(EngineModel& model, LoginItem& loginItem, MenuActions actions)>;

}  // namespace vel
