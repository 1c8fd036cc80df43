/*
 * Tests the General pane with a fake model, a login item that refuses and hand-run queues. The
 * fixture bundles these into the pane's services and counts the calls that apply the menu bar
 * setting. Clicks are checked by what reaches the model, the login item or the downloads access,
 * and snapshots pushed back are checked by what the rows then show. Nothing asynchronous happens
 * by itself: the downloads test has to run its queues before it looks.
 */
#include "../shell/OffscreenApp.hpp"
#include "host/model/FakeEngineModel.hpp"
#include "host/settings/GeneralPane.hpp"
#include "host/settings/ToggleRow.hpp"
#include "kit/base/ManualQueue.hpp"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vel {
namespace {

// A login item the desktop refuses to turn on.
struct RefusingLoginItem final : LoginItem {
    // Each request in order, refused ones included, because the call is noted before the throw.
    mutable std::vector<bool> calls;
    bool enabled() const override { return false; }
    void setEnabled(bool on) override {
        calls.push_back(on);
        if (on) throw std::runtime_error("read-only");
    }
};

// Panes are made inside the test bodies, so they are gone before the model and login item they
// use. The application is the first member and therefore the last to be destroyed.
struct GeneralPaneFixture : ::testing::Test {
    testing::OffscreenApp app;
    FakeEngineModel model;
    RefusingLoginItem loginItem;
    // The process id keeps test processes that run side by side from sharing one defaults file.
    std::filesystem::path defaults =
        std::filesystem::temp_directory_path() / ("velmora-general-test-" + std::to_string(::getpid()) + ".json");
    int visibilityCalls = 0;
    // Starts as true so that a false seen later proves that the callback ran and read the new
    // value.
    bool menuBarWhenApplied = true;
    // Removing a file that was never written is no error, so tests that leave the defaults alone
    // need no special case.
    ~GeneralPaneFixture() override { std::filesystem::remove(defaults); }

    // The callback captures the fixture and reads the model at the moment it is called, which is
    // how the order of storing and applying becomes visible.
    GeneralPaneServices services(std::shared_ptr<DownloadsAccess> downloads = nullptr) {
        return {loginItem, std::move(downloads),
                [this] {
                    ++visibilityCalls;
                    menuBarWhenApplied = model.state().showInMenuBar;
                },
                {}};
    }
    // The cast is unchecked, so the name must belong to a ToggleRow. It goes by way of QWidget,
    // which is the type the lookup asks for.
    static ToggleRow* toggle(QWidget* pane, const char* name) {
        return static_cast<ToggleRow*>(pane->findChild<QWidget*>(name));
    }
    static bool shows(QWidget* pane, const char* name, const QString& text) {
        auto* row = pane->findChild<QWidget*>(name);
        return row && testing::showsText(row, text);
    }
};

// The switch goes through the engine's settings like every other one, and
// the icon is applied once the new value is there to read.
TEST_F(GeneralPaneFixture, MenuBarSwitchStoresThroughTheModelThenAppliesOnceDockStaysOff) {
    GeneralPane pane(model, services());
    auto* menuBar = toggle(&pane, "showInMenuBar");
    auto* dock = toggle(&pane, "showInDock");
    EXPECT_TRUE(menuBar->isOn());
    EXPECT_FALSE(dock->isEnabled());
    EXPECT_FALSE(dock->isOn());
    menuBar->box()->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"setShowInMenuBar(false)"});
    EXPECT_EQ(visibilityCalls, 1);
    // Had the icon been applied before the value was stored, the callback would have read true
    // here.
    EXPECT_FALSE(menuBarWhenApplied);
    EXPECT_FALSE(menuBar->isOn());
    // Changed elsewhere (the popover's window, a restart): the switch follows.
    auto state = model.state();
    state.showInMenuBar = true;
    model.show(state);
    EXPECT_TRUE(menuBar->isOn());
    // Still the one call from the click: following a pushed value must not store it again.
    EXPECT_EQ(model.calls.size(), 1u);
}

// A granted permission shows its word and hides its button. The help for accessibility stays only
// until that grant arrives, even when the pane is already open.
TEST_F(GeneralPaneFixture, PermissionRowsFollowTheGrants) {
    EngineSnapshot s;
    s.screenRecordingGranted = true;
    model.show(s);
    GeneralPane pane(model, services());
    EXPECT_TRUE(shows(&pane, "screenRecording", "Allowed"));
    EXPECT_FALSE(testing::button(pane.findChild<QWidget*>("screenRecording"), "Allow\u2026")->isVisibleTo(&pane));
    EXPECT_FALSE(shows(&pane, "accessibility", "Allowed"));
    EXPECT_TRUE(pane.findChild<QWidget*>("showMeHow")->isVisibleTo(&pane));
    s.accessibilityGranted = true;
    model.show(s);
    EXPECT_TRUE(shows(&pane, "accessibility", "Allowed"));
    EXPECT_FALSE(pane.findChild<QWidget*>("showMeHow")->isVisibleTo(&pane));
}

TEST_F(GeneralPaneFixture, DownloadsRowAsksUntilAllowed) {
    // Separate queues let the test decide when the background work runs and when its outcome
    // reaches the main side.
    auto main = std::make_shared<ManualQueue>();
    auto work = std::make_shared<ManualQueue>();
    auto folder = std::filesystem::temp_directory_path() / ("velmora-general-dl-" + std::to_string(::getpid()));
    auto access = DownloadsAccess::make(main, work, std::make_shared<UserDefaults>(defaults), folder);
    GeneralPane pane(model, services(access));
    EXPECT_FALSE(shows(&pane, "downloads", "Allowed"));
    testing::button(pane.findChild<QWidget*>("downloads"), "Allow\u2026")->click();
    // The work queue goes first, then the main queue; after one round in this order the state has
    // changed and the row shows it.
    work->runUntilIdle();
    main->runUntilIdle();
    EXPECT_EQ(access->state.get(), DownloadsAccess::State::allowed);
    EXPECT_TRUE(shows(&pane, "downloads", "Allowed"));
    // Sets the refusal directly, without a click, to show that the row follows the state itself.
    access->state.set(DownloadsAccess::State::denied);
    EXPECT_FALSE(shows(&pane, "downloads", "Allowed"));
    // Nothing else can grant it here, so a refusal is asked about again.
    testing::button(pane.findChild<QWidget*>("downloads"), "Allow\u2026")->click();
    work->runUntilIdle();
    main->runUntilIdle();
    EXPECT_TRUE(shows(&pane, "downloads", "Allowed"));
    // The checks above are all EXPECTs, so a failed one still lets the test reach this cleanup.
    std::filesystem::remove_all(folder);
}

// Turning on throws, the switch goes back, and that brings one call with false. This one does not
// throw, so the exchange ends there.
TEST_F(GeneralPaneFixture, RefusedLoginItemReturnsTheSwitchAfterOneMoreCall) {
    GeneralPane pane(model, services());
    auto* login = toggle(&pane, "openAtLogin");
    login->box()->click();
    EXPECT_EQ(loginItem.calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(login->isOn());
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// Quit goes through the application, which stops the engine before the
// event loop ends; the pane never ends the loop itself.
TEST_F(GeneralPaneFixture, QuitAsksTheApplicationOnce) {
    int quits = 0;
    auto s = services();
    // Has to be set before the services are moved into the pane.
    s.actions.quit = [&] { ++quits; };
    GeneralPane pane(model, std::move(s));
    testing::button(&pane, "Quit Velmora Host")->click();
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace vel
