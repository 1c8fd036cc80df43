#pragma once

#include "host/settings/SettingsRules.hpp"
#include "host/shell/HostMenuView.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vel {

// The one window of the application: "Velmora Host". Until the settings
// window has its sections, it holds the popover's column. Made on first
// show; closing it only hides it. Main thread only; the model and login
// item outlive it.
class MainWindow {
public:
    MainWindow(EngineModel& model, LoginItem& loginItem, MenuActions actions);
    ~MainWindow();

    // Brings the window to the front, at `section` when one is given, else
    // where it was.
    void show(std::optional<HostSection> section = std::nullopt);
    bool visible() const;
    QWidget* window() const { return window_; }
    std::optional<HostSection> section() const { return section_; }

private:
    EngineModel& model_;
    LoginItem& loginItem_;
    MenuActions actions_;
    QPointer<QWidget> window_;
    std::optional<HostSection> section_;
};

}  // namespace vel
