#include "host/shell/LaunchSequence.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vel;

namespace {

struct RecordingSteps final : LaunchSteps {
    std::vector<std::string> calls;
    bool moving = false;
    bool granted = true;
    bool setup = false;

    void setUpMenu() override { calls.push_back("menu"); }
    void scheduleMenuCheck() override { calls.push_back("menuCheck"); }
    void previewAwayStopped() override { calls.push_back("preview"); }
    void scheduleOpenMenu() override { calls.push_back("openMenu"); }
    bool promptMoveToApplications() override { return calls.push_back("move"), moving; }
    void giveEngineCloudDirectory() override { calls.push_back("cloud"); }
    void startEngine() override { calls.push_back("start"); }
    void startUpdateChecker() override { calls.push_back("updates"); }
    void setUpNotifications() override { calls.push_back("notifications"); }
    bool permissionsGranted() override { return granted; }
    void resetPermissionsIfResigned() override { calls.push_back("reset"); }
    bool needsSetup() override { return setup; }
    void showSetupWindow() override { calls.push_back("setup"); }
    void showMainWindow() override { calls.push_back("window"); }
    void startRoomChecks() override { calls.push_back("room"); }
    void listenForMenuCheck() override { calls.push_back("listen"); }
    void followPairingRequests() override { calls.push_back("pairing"); }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(LaunchSequence, RunsItsStepsInOrderAndEndsEarlyWhereItMust) {
    struct Case {
        const char* what;
        HostConfig config;
        bool moving, granted, setup;
        Calls expected;
    };
    HostConfig plain, test, preview, login;
    test.menuTest = "/tmp/x";
    test.menuPreview = true;
    preview.menuPreview = true;
    login.launchedAtLogin = true;
    const Calls tail{"room", "listen", "pairing"};
    const auto with = [&](Calls head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {"ordinary launch", plain, false, true, false,
         with({"menu", "move", "cloud", "start", "updates", "notifications", "window"})},
        {"menu self-test", test, false, true, false, {"menu", "menuCheck"}},
        {"menu preview", preview, false, true, false, {"menu", "preview", "openMenu"}},
        {"being moved", plain, true, true, false, {"menu", "move"}},
        {"login launch, nothing to set up", login, false, true, false,
         with({"menu", "move", "cloud", "start", "updates", "notifications"})},
        {"login launch, setup needed", login, false, false, true,
         with({"menu", "move", "cloud", "start", "updates", "notifications", "reset", "setup"})},
        {"ordinary launch, setup needed", plain, false, false, true,
         with({"menu", "move", "cloud", "start", "updates", "notifications", "reset", "setup"})},
    };
    for (const auto& c : cases) {
        RecordingSteps steps;
        steps.moving = c.moving;
        steps.granted = c.granted;
        steps.setup = c.setup;
        runLaunchSequence(c.config, steps);
        EXPECT_EQ(steps.calls, c.expected) << c.what;
    }
}
