/*
 * Runs the launch sequence against steps that do nothing but write down their names, and compares
 * the whole list, so a missing, extra or misplaced step fails. A case fixes the three inputs that
 * steer the sequence: the host's configuration, the answer to the move prompt and the setup
 * content.
 */
#include "host/shell/LaunchSequence.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vel;

namespace {

// The lists show order and count for the steps that record themselves. setupContent is a question
// and leaves no entry, so the expected lists say nothing of when it is asked.
struct RecordingSteps final : LaunchSteps {
    std::vector<std::string> calls;
    bool moving = false;
    SetupContent setup{true, true, DownloadsAccess::State::allowed};

    void setUpMenu() override { calls.push_back("menu"); }
    void scheduleMenuCheck() override { calls.push_back("menuCheck"); }
    void previewAwayStopped() override { calls.push_back("preview"); }
    void scheduleOpenMenu() override { calls.push_back("openMenu"); }
    // The comma operator records the call first and then returns the scripted answer; true stands
    // for a launch that ends because the application is being moved.
    bool promptMoveToApplications() override { return calls.push_back("move"), moving; }
    void giveEngineCloudDirectory() override { calls.push_back("cloud"); }
    void startEngine() override { calls.push_back("start"); }
    void startUpdateChecker() override { calls.push_back("updates"); }
    void setUpNotifications() override { calls.push_back("notifications"); }
    SetupContent setupContent() override { return setup; }
    void resetPermissionsIfResigned() override { calls.push_back("reset"); }
    void refreshDownloadsAccess() override { calls.push_back("downloads"); }
    void showSetupWindow() override { calls.push_back("setup"); }
    void showMainWindow() override { calls.push_back("window"); }
    void startRoomChecks() override { calls.push_back("room"); }
    void listenForMenuCheck() override { calls.push_back("listen"); }
    void followPairingRequests() override { calls.push_back("pairing"); }
};

using Calls = std::vector<std::string>;

}  // namespace

// The window a launch opens follows from the answers the setup window
// shows: any one missing (the download folder never asked about included)
// opens the setup window, login launch or not.
TEST(LaunchSequence, RunsItsStepsInOrderAndEndsEarlyWhereItMust) {
    using State = DownloadsAccess::State;
    struct Case {
        const char* what;
        HostConfig config;
        bool moving;
        SetupContent setup;
        Calls expected;
    };
    HostConfig plain, test, preview, login;
    // The self-test configuration also asks for the preview, so its case shows that the self-test
    // wins: menuCheck is expected and preview is not.
    test.menuTest = "/tmp/x";
    test.menuPreview = true;
    preview.menuPreview = true;
    login.launchedAtLogin = true;
    const SetupContent done{true, true, State::allowed};
    const Calls head{"menu", "move", "cloud", "start", "updates", "notifications"};
    const Calls tail{"room", "listen", "pairing"};
    // Puts a case's own steps between the head and tail that all full launches share. For example,
    // with({"downloads"}) gives the six head steps, downloads, then room, listen and pairing.
    const auto with = [&](Calls middle) {
        Calls all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // A denied folder counts as answered, so that launch still gets the main window, while
    // notAsked opens the setup window. A missing capture or input permission also adds reset,
    // which must come before downloads. A login launch with nothing missing opens no window at
    // all.
    const Case cases[] = {
        {"ordinary launch", plain, false, done, with({"downloads", "window"})},
        {"ordinary launch, folder refused", plain, false, {true, true, State::denied}, with({"downloads", "window"})},
        {"menu self-test", test, false, done, {"menu", "menuCheck"}},
        {"menu preview", preview, false, done, {"menu", "preview", "openMenu"}},
        {"being moved", plain, true, done, {"menu", "move"}},
        {"login launch, nothing to set up", login, false, done, with({"downloads"})},
        {"login launch, folder never asked", login, false, {true, true, State::notAsked},
         with({"downloads", "setup"})},
        {"first launch", plain, false, {true, true, State::notAsked}, with({"downloads", "setup"})},
        {"login launch, capture missing", login, false, {false, true, State::allowed},
         with({"reset", "downloads", "setup"})},
        {"ordinary launch, input missing", plain, false, {true, false, State::denied},
         with({"reset", "downloads", "setup"})},
    };
    // Fresh steps for each case, as the recorded calls would otherwise pile up.
    for (const auto& c : cases) {
        RecordingSteps steps;
        steps.moving = c.moving;
        steps.setup = c.setup;
        runLaunchSequence(c.config, steps);
        EXPECT_EQ(steps.calls, c.expected) << c.what;
    }
}
