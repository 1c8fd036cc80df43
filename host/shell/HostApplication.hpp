#pragma once

#include "host/engine/HostEngine.hpp"
#include "host/shell/ApplicationChecks.hpp"
#include "host/shell/HostEngineModel.hpp"
#include "host/shell/LaunchSequence.hpp"
#include "host/shell/MainWindow.hpp"
#include "host/shell/MenuPopover.hpp"
#include "host/shell/PairingAlerts.hpp"
#include "host/shell/RoomChecks.hpp"
#include "host/shell/SetupWindow.hpp"
#include "host/shell/UpdateChecker.hpp"
#include "host/shell/UserNotifications.hpp"
#include "platform/system/LoginItem.hpp"

#include <QPointer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace vel {

// The tray application around the engine: runs the launch sequence, owns
// the status icon with its menu, the popover, the window and the pairing
// alerts, and stops the engine when the application quits. Main thread
// only; lives as long as the application's loop, the engine longer.
class HostApplication final : public LaunchSteps {
public:
    // `notifications` are the ones the engine was given (none: nothing is shown).
    // `makeWindow` makes the application's window on first show.
    // `checks` are the self-tests it runs (none: it runs none).
    HostApplication(const HostConfig& config, std::shared_ptr<HostEngine> engine, std::shared_ptr<Queue> main,
                    std::unique_ptr<LoginItem> loginItem, std::shared_ptr<UserNotifications> notifications,
                    MakeHostWindow makeWindow, std::shared_ptr<ApplicationChecks> checks = nullptr);
    ~HostApplication() override;

    void finishLaunching() { runLaunchSequence(config_, *this); }
    // A second launch, or a click on the application elsewhere: the window.
    void reopen() { window_->show(); }
    // Opens the popover without a click, or the window when there is no icon.
    void openMenu();
    // Shows or removes the status icon after the user's menu-bar setting.
    void applyMenuBarVisibility();
    // Starts this executable afresh once this process has gone, then quits.
    void relaunch();
    // Stops the engine, then ends the loop 0.3 s later (once the router's
    // mapping is gone, or a little later still).
    void quit();
    // Stops the engine as quit() does (or goes on with the stop a quit()
    // began) and waits as long as quit() would, on this thread without
    // turning the loop, then returns: for an end where Qt may no longer run
    // (its display is gone). Shows and closes nothing.
    void stopEngineAndWait();

    EngineModel& model() { return *model_; }
    MenuPopover& popover() { return *popover_; }
    MainWindow& window() { return *window_; }
    PairingAlerts* alerts() { return alerts_.get(); }
    QSystemTrayIcon* statusItem() { return statusItem_; }

    // LaunchSteps.
    void setUpMenu() override;
    void scheduleMenuCheck() override;
    void previewAwayStopped() override;
    void scheduleOpenMenu() override;
    bool promptMoveToApplications() override { return false; }
    void giveEngineCloudDirectory() override;
    void startEngine() override { engine_->start(); }
    void startUpdateChecker() override;
    void setUpNotifications() override;
    SetupContent setupContent() override;
    void resetPermissionsIfResigned() override {}
    void refreshDownloadsAccess() override { downloads_->refresh(); }
    void showSetupWindow() override;
    void showMainWindow() override { window_->show(); }
    void startRoomChecks() override;
    void listenForMenuCheck() override;
    void followPairingRequests() override;

    // One menu self-test reporting into `folder`; the command-line form
    // ends the application once the report is written.
    void runMenuCheck(const std::filesystem::path& folder, bool quitWhenDone);

private:
    // The user's menu-bar setting, as the engine's settings hold it.
    bool showInMenuBar() const;
    void installStatusItem();
    std::optional<MenuBarRoom::Hidden> iconHidden() const;
    void showRoomNotice(bool behindNotch);
    void closeRoomNotice();
    // The icon's own rectangle when the tray tells it, else the pointer.
    QRect menuAnchor() const;
    MenuActions actions();
    void checkForUpdates();
    void answerUpdateCheck(const UpdateCheckResult& result);
    struct EngineStop;
    // Stops the engine the first time; gives that stop.
    std::shared_ptr<EngineStop> stopEngine();

    HostConfig config_;
    std::shared_ptr<HostEngine> engine_;
    std::shared_ptr<Queue> main_;
    std::unique_ptr<LoginItem> loginItem_;
    std::shared_ptr<UserNotifications> notifications_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<Queue> updateWorker_;
    std::unique_ptr<UpdateChecker> updates_;
    std::shared_ptr<DownloadsAccess> downloads_;
    std::unique_ptr<SetupWindow> setup_;
    std::unique_ptr<RoomChecks> room_;
    std::unique_ptr<QWidget> roomNotice_;
    std::unique_ptr<HostEngineModel> model_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<MenuPopover> popover_;
    std::unique_ptr<QMenu> statusMenu_;
    QSystemTrayIcon* statusItem_ = nullptr;
    std::unique_ptr<PairingAlerts> alerts_;
    std::shared_ptr<ApplicationChecks> checks_;
    std::shared_ptr<void> menuCheckListener_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<EngineStop> engineStop_;
};

}  // namespace vel
