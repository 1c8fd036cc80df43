/*
 * Calls the steps in a fixed order and keeps no state of its own, so the branches depend only on
 * the configuration and on what the steps answer.
 */
#include "host/shell/LaunchSequence.hpp"

namespace vel {

void runLaunchSequence(const HostConfig& config, LaunchSteps& steps) {
    steps.setUpMenu();
    if (config.menuTest) {
        steps.scheduleMenuCheck();
        return;
    }
    if (config.menuPreview) {
        steps.previewAwayStopped();
        steps.scheduleOpenMenu();
        return;
    }
    if (steps.promptMoveToApplications()) return;
    steps.giveEngineCloudDirectory();
    steps.startEngine();
    steps.startUpdateChecker();
    steps.setUpNotifications();
    if (const auto setup = steps.setupContent(); !setup.screenRecording || !setup.accessibility)
        steps.resetPermissionsIfResigned();
    steps.refreshDownloadsAccess();
    // Asked anew instead of reusing `setup`, as the steps in between can change the answers.
    if (!steps.setupContent().allSet()) {
        steps.showSetupWindow();
    } else if (!config.launchedAtLogin) {
        steps.showMainWindow();
    }
    steps.startRoomChecks();
    steps.listenForMenuCheck();
    steps.followPairingRequests();
}

}  // namespace vel
