/*
 * Builds a whole host application without a tray and follows the fallback path: the launch checks
 * put up a notice, then opening the menu shows the main window in place of the popover and takes
 * the notice away. The application's queue moves only when the test drives it, and Qt's events are
 * processed by hand after each move, before anything is asserted.
 */
#include "host/settings/SettingsWindow.hpp"
#include "host/shell/HostApplication.hpp"
#include "platform/system/FakeLoginItem.hpp"
#include "platform/system/UserDefaults.hpp"
#include "tests/host/engine/SessionFixture.hpp"
#include "tests/host/shell/OffscreenApp.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Whether the notice about the hidden icon is on screen.
bool roomNoticeShown() {
    for (auto* window : QApplication::topLevelWidgets())
        if (window->isVisible() && labelWith(window, "Velmora Host is running")) return true;
    return false;
}

}  // namespace

// The offscreen platform has no tray, so the icon has nowhere to appear.
TEST(MenuFallback, WithoutATrayOpeningTheMenuShowsTheWindowAndClosesTheRoomNotice) {
    TempFolder home;
    ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
    // Built after the variable is set, so that code reading XDG_CONFIG_HOME from here on gets the
    // temporary folder.
    OffscreenApp qt;
    SessionFixture f;
    auto main = std::make_shared<ManualQueue>("main");
    HostApplication app(HostConfig{}, f.engine, main, std::make_unique<FakeLoginItem>(), nullptr,
                        SettingsWindow::make);
    app.setUpMenu();
    app.startRoomChecks();
    // Steps over the delay of the launch checks without real waiting.
    main->advance(2500ms);
    QApplication::processEvents();
    ASSERT_TRUE(roomNoticeShown());

    app.openMenu();
    main->runUntilIdle();
    QApplication::processEvents();
    EXPECT_FALSE(roomNoticeShown());
    EXPECT_TRUE(app.window().visible());
    EXPECT_FALSE(app.popover().shown());
    ::unsetenv("XDG_CONFIG_HOME");
}
