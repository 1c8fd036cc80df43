#pragma once

#include "host/engine/files/DownloadsAccess.hpp"
#include "host/model/ActivationPolicy.hpp"
#include "host/model/SettingsRules.hpp"
#include "host/widgets/HostWindow.hpp"
#include "host/widgets/MenuActions.hpp"

#include <QPointer>
#include <QTimer>

#include <optional>

namespace vel {

// The one window of the application, the settings window: made on first
// show, kept for the process (closing only hides it), its frame remembered
// through the model's settings half a second after it last moved or
// changed size, and at once when it closes or goes. Main thread only; the
// model and login item outlive it.
class MainWindow {
public:
    static constexpr int frameSaveDelayMs = 500;

    MainWindow(EngineModel& model, LoginItem& loginItem, MenuActions actions, MakeHostWindow makeWindow);
    ~MainWindow();

    // Selects `section` when one is given (else the window keeps its own),
    // asks for the dock and brings the window to the front at the next turn
    // of the event loop.
    void show(std::optional<HostSection> section = std::nullopt);
    void bringToFront();
    bool visible() const;
    HostWindow* window() const;
    std::optional<HostSection> section() const;

    // The dock rule, again: `force` keeps the dock icon whatever the window.
    void updateActivationPolicy(bool force);
    const ActivationPolicy& activationPolicy() const { return policy_; }

    // For the General pane; set before the window is first shown.
    std::shared_ptr<DownloadsAccess> downloads;
    std::function<void()> applyMenuBarVisibility;

private:
    void make();
    void saveFrame();

    EngineModel& model_;
    LoginItem& loginItem_;
    MenuActions actions_;
    MakeHostWindow makeWindow_;
    QPointer<HostWindow> window_;
    QTimer frameSave_;
    std::optional<HostSection> section_ = HostSection::overview;
    RecordedActivationPolicy policy_;
};

}  // namespace vel
