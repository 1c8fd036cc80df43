#pragma once

#include "host/engine/HostConfig.hpp"
#include "host/shell/SetupContent.hpp"

namespace vel {

// What the launch sequence does, one call per step; the application does
// them for real and tests record them.
class LaunchSteps {
public:
    virtual ~LaunchSteps() = default;
    // The status icon, its menu and the popover.
    virtual void setUpMenu() = 0;
    // The menu self-test, 1 s later; the engine never starts.
    virtual void scheduleMenuCheck() = 0;
    // The away-stopped look, and the popover opening 0.5 s later.
    virtual void previewAwayStopped() = 0;
    virtual void scheduleOpenMenu() = 0;
    // Whether the application is being moved and relaunched instead.
    virtual bool promptMoveToApplications() = 0;
    virtual void giveEngineCloudDirectory() = 0;
    virtual void startEngine() = 0;
    virtual void startUpdateChecker() = 0;
    virtual void setUpNotifications() = 0;
    // The answers the setup window shows, as they stand now.
    virtual SetupContent setupContent() = 0;
    virtual void resetPermissionsIfResigned() = 0;
    // Looks at the download folder again when it was asked about before.
    virtual void refreshDownloadsAccess() = 0;
    virtual void showSetupWindow() = 0;
    virtual void showMainWindow() = 0;
    virtual void startRoomChecks() = 0;
    virtual void listenForMenuCheck() = 0;
    virtual void followPairingRequests() = 0;
};

// The tray application's start, in order: the menu first; a menu self-test
// or a menu preview ends there; else the engine starts (after it has its
// cloud folder), the shell's services follow, the setup window opens while
// any answer it shows is missing (the download folder's included), else the
// settings window (none at a login launch), and pairing requests raise
// alerts from then on.
void runLaunchSequence(const HostConfig& config, LaunchSteps& steps);

}  // namespace vel
