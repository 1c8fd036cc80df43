/*
 * Exercises the settings window and its Overview and iPhones panes, partly through MainWindow,
 * which shows, closes and remembers the window. Each test starts from a snapshot with both
 * permissions granted, pushes changed snapshots through the fake model and reads the widgets by
 * object name. Clicks are judged by the calls the model records. Replaced widgets may wait for
 * deferred deletion, so turn() has to run before a test claims that one is gone.
 */
#include "../shell/OffscreenApp.hpp"
#include "host/model/FakeEngineModel.hpp"
#include "host/settings/IPhonesPane.hpp"
#include "host/settings/OverviewPane.hpp"
#include "host/settings/SettingsWindow.hpp"
#include "host/shell/MainWindow.hpp"
#include "host/widgets/PortStatusView.hpp"
#include "kit/base/ManualQueue.hpp"

#include <QListView>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vel {
namespace {

using testing::button;
using testing::showsText;

struct NoLoginItem final : LoginItem {
    bool enabled() const override { return false; }
    void setEnabled(bool) override {}
};

// The quiet starting state: with both permissions granted, a test sees a permission warning only
// if it takes one away.
EngineSnapshot granted() {
    EngineSnapshot s;
    s.hostName = "Studio";
    s.screenRecordingGranted = true;
    s.accessibilityGranted = true;
    return s;
}

PairedDevice phone(std::string id, std::string name) {
    return PairedDevice{std::move(id), std::move(name), Bytes{}, currentDate(), std::nullopt};
}

// The model and the login item live in the fixture, so they outlast the windows and panes that the
// tests make from them.
struct SettingsWindowFixture : ::testing::Test {
    testing::OffscreenApp app;
    FakeEngineModel model{granted()};
    NoLoginItem loginItem;
    std::filesystem::path defaults =
        std::filesystem::temp_directory_path() / ("velmora-settings-test-" + std::to_string(::getpid()) + ".json");
    ~SettingsWindowFixture() override { std::filesystem::remove(defaults); }

    // Processes waiting events, then deferred deletions. The second call is needed because
    // processEvents outside a running event loop leaves deleteLater objects alive, and findChild
    // would still find them.
    void turn() { QCoreApplication::processEvents(); QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// Showing without a section keeps the current one; showing with a section switches to it, even
// after the window was closed. The activation policy is regular while the window is open and
// accessory once it has closed.
TEST_F(SettingsWindowFixture, ShowKeepsOrSelectsTheSection) {
    MainWindow main(model, loginItem, {}, SettingsWindow::make);
    main.show(HostSection::general);
    turn();
    ASSERT_TRUE(main.visible());
    main.show();
    turn();
    EXPECT_EQ(main.section(), HostSection::general);
    main.window()->close();
    turn();
    EXPECT_FALSE(main.visible());
    EXPECT_EQ(main.activationPolicy().current(), Activation::accessory);
    main.show(HostSection::away);
    EXPECT_EQ(main.activationPolicy().current(), Activation::regular);
    turn();
    EXPECT_TRUE(main.visible());
    EXPECT_EQ(main.section(), HostSection::away);
    EXPECT_EQ(main.window()->findChild<QLabel*>("paneTitle")->text(), "Away from Home");
    EXPECT_EQ(main.window()->size(), QSize(880, 600));
}

// The frame goes through the model's settings half a second after the last
// move, at once when the window closes, and on the way out when the
// application quits with the window open; a new window takes it back.
TEST_F(SettingsWindowFixture, TheFrameIsStoredAfterMovesAndWhenTheWindowGoesAndComesBack) {
    // Reads the stored frame by restoring it into a fresh window that is never shown. The model
    // keeps the bytes as base64 text, so they are decoded first.
    const auto storedSize = [&] {
        SettingsWindow window(model, loginItem, {});
        window.restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(model.windowFrame())));
        return window.size();
    };
    auto main = std::make_unique<MainWindow>(model, loginItem, MenuActions{}, SettingsWindow::make);
    main->show();
    turn();
    // Showing the window may already have stored a frame, so later writes are counted from here.
    const int settled = model.frameWrites;
    main->window()->move(131, 97);
    main->window()->move(133, 99);
    // Waits well beyond the half second, so a slow machine does not fail the test. Two moves that
    // each stored a frame would push the count past the expected one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.frameWrites == settled + 1; }, 5000))
        << "once the moves have settled, once for both";
    // Closes right after the resize, before the delay can run out, so only a store on closing can
    // give this size.
    main->window()->resize(900, 640);
    main->window()->close();
    turn();
    EXPECT_EQ(storedSize(), QSize(900, 640)) << "closing stores it at once";

    main->show();
    turn();
    // A single turn does not wait out the delay, so it is the destruction below that has to store
    // this position.
    main->window()->move(201, 151);
    turn();
    main.reset();  // quitting with the window open

    MainWindow again(model, loginItem, {}, SettingsWindow::make);
    again.show();
    turn();
    // The position comes from the last move and the size from the earlier resize, so the whole
    // frame survived both windows.
    EXPECT_EQ(again.window()->pos(), QPoint(201, 151));
    EXPECT_EQ(again.window()->size(), QSize(900, 640));
}

TEST_F(SettingsWindowFixture, TheWindowsGeneralPaneShowsTheGivenDownloadsAccess) {
    auto queue = std::make_shared<ManualQueue>();
    MainWindow main(model, loginItem, {}, SettingsWindow::make);
    // One queue serves both sides because it is never run; the state is set by hand on the next
    // line. The access is handed over before show, so it is there when the pane appears.
    main.downloads = DownloadsAccess::make(queue, queue, std::make_shared<UserDefaults>(defaults), "/nonexistent");
    main.downloads->state.set(DownloadsAccess::State::allowed);
    main.show(HostSection::general);
    turn();
    auto* row = main.window()->findChild<QWidget*>("downloads");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(showsText(row, "Allowed"));
}

TEST_F(SettingsWindowFixture, NoSectionShowsTheOverviewAndAReselectedPaneStartsFresh) {
    SettingsWindow window(model, loginItem, {});
    window.select(std::nullopt);
    EXPECT_NE(dynamic_cast<OverviewPane*>(window.pane()), nullptr);
    EXPECT_EQ(window.findChild<QLabel*>("paneTitle")->text(), "Overview");

    // The Remove button belongs to a paired phone, so one is pushed before the section is opened.
    model.show([] {
        auto s = granted();
        s.pairedDevices = {phone("d1", "Ann")};
        return s;
    }());
    window.select(HostSection::iphones);
    auto* first = dynamic_cast<IPhonesPane*>(window.pane());
    ASSERT_NE(first, nullptr);
    button(first, "Remove\u2026")->click();
    ASSERT_NE(first->removalDialog(), nullptr);
    // Leaving the section drops its pane along with the open dialog. The return is judged by the
    // missing dialog and not by the pane's address, which could be the same again.
    window.select(HostSection::overview);
    window.select(HostSection::iphones);
    auto* second = dynamic_cast<IPhonesPane*>(window.pane());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->removalDialog(), nullptr);
    turn();
}

TEST_F(SettingsWindowFixture, BadgesAndStatusFollowTheModel) {
    SettingsWindow window(model, loginItem, {});
    auto* list = window.findChild<QListView*>("sidebar");
    // A section's row equals its enum value, and the badge text is kept under the first role after
    // Qt::UserRole.
    const auto badge = [&](HostSection s) { return list->model()->index(int(s), 0).data(Qt::UserRole + 1).toString(); };
    EXPECT_EQ(badge(HostSection::overview), "");
    auto s = granted();
    s.accessibilityGranted = false;
    s.pendingPairings = {{"r1", "A", "111111"}, {"r2", "B", "222222"}};
    model.show(s);
    // Two requests and one missing permission still give 2, so the badge counts the requests
    // alone.
    EXPECT_EQ(badge(HostSection::overview), "2");
    // The missing permission sets the status line although requests are waiting too.
    EXPECT_EQ(window.findChild<QLabel*>("sidebarStatus")->text(), "Needs permissions");
    s = granted();
    s.activeSession = SessionSummary{"Ann", PathKind::lan, {}, {}};
    model.show(s);
    EXPECT_EQ(badge(HostSection::overview), "");
    EXPECT_EQ(window.findChild<QLabel*>("sidebarStatus")->text(), "Connected: Ann");
}

// A six-digit code is shown in two groups of three. After an answer the card waits for the engine:
// the second click adds no call, and the card goes only when a snapshot no longer lists the
// request.
TEST_F(SettingsWindowFixture, PairAnswersOnceAndTheCardStaysUntilDropped) {
    auto s = granted();
    s.pendingPairings = {{"r1", "A", "123456"}, {"r2", "B", "654321"}};
    model.show(s);
    OverviewPane pane(model, {}, nullptr);
    auto* card = pane.findChild<QWidget*>("pairing:r1");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(showsText(card, "123 456"));
    auto* pair = button(card, "Pair");
    pair->click();
    pair->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"respond(r1,true)"});
    EXPECT_NE(pane.findChild<QWidget*>("pairing:r1"), nullptr);
    // Plays the engine's part by dropping the answered request; the other card must survive the
    // update.
    s.pendingPairings.erase(s.pendingPairings.begin());
    model.show(s);
    turn();
    EXPECT_EQ(pane.findChild<QWidget*>("pairing:r1"), nullptr);
    EXPECT_NE(pane.findChild<QWidget*>("pairing:r2"), nullptr);
}

TEST_F(SettingsWindowFixture, OverviewHeroTilesAndActivity) {
    auto s = granted();
    s.screenCovered = true;
    model.show(s);
    std::vector<HostSection> went;
    OverviewPane pane(model, {}, [&](HostSection section) { went.push_back(section); });
    // A covered screen alone does not bring up the activity part; it appears together with the
    // session below.
    EXPECT_EQ(pane.findChild<QWidget*>("activity"), nullptr);
    EXPECT_TRUE(showsText(&pane, "None yet"));
    s.activeSession = SessionSummary{"Ann", PathKind::relay, 42.5, {}};
    model.show(s);
    EXPECT_EQ(pane.findChild<QLabel*>("heroTitle")->text(), "Ann");
    // 42.5 is shown as 43, so a half is rounded up and not to the even 42.
    EXPECT_EQ(pane.findChild<QLabel*>("heroSubtitle")->text(), "Connected \u00B7 Through relay \u00B7 43 ms");
    EXPECT_NE(pane.findChild<QWidget*>("activity"), nullptr);
    EXPECT_TRUE(showsText(&pane, "Screen covered for people nearby"));
    button(&pane, "Disconnect")->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"disconnect()"});
}

TEST_F(SettingsWindowFixture, OverviewAwayStoppedCardIsTheShellsSection) {
    auto s = granted();
    s.reachAnywhere = true;
    s.portStatus = PortMapperStatus::failed("The router said no.");
    model.show(s);
    OverviewPane pane(model, {}, [](HostSection) {});
    auto* card = pane.findChild<QWidget*>("awayStopped");
    ASSERT_NE(card, nullptr);
    const auto children = card->findChildren<QWidget*>();
    // Found by dynamic_cast over the children, since the shell's section is told apart by its C++
    // type and not by a Qt name.
    EXPECT_TRUE(std::ranges::any_of(children, [](QWidget* w) { return dynamic_cast<AwayStoppedSection*>(w); }));
    EXPECT_NE(button(card, PortStatusView::title(PortStatusView::Button::openRouterSettings)), nullptr);
    // With reaching from anywhere turned off, the failed router no longer matters and the whole
    // card is removed, not just hidden.
    s.reachAnywhere = false;
    model.show(s);
    turn();
    EXPECT_EQ(pane.findChild<QWidget*>("awayStopped"), nullptr);
}

TEST_F(SettingsWindowFixture, IPhonesRowsAndRemoval) {
    auto s = granted();
    // Codes of five and seven digits are shown as they are; only the six-digit form in the pairing
    // test above is split.
    s.pendingPairings = {{"r1", "A", "12345"}, {"r2", "B", "1234567"}};
    s.pairedDevices = {phone("d1", "Ann"), phone("d2", "Bob")};
    s.activeSession = SessionSummary{"Ann", PathKind::lan, {}, {}};
    model.show(s);
    IPhonesPane pane(model);
    EXPECT_TRUE(showsText(&pane, "12345"));
    EXPECT_TRUE(showsText(&pane, "1234567"));
    // The session carries the name Ann and no device id, so the name is what ties the badge to d1.
    EXPECT_NE(pane.findChild<QWidget*>("device:d1")->findChild<QWidget*>("connectedBadge"), nullptr);
    EXPECT_EQ(pane.findChild<QWidget*>("device:d2")->findChild<QWidget*>("connectedBadge"), nullptr);
    EXPECT_NE(pane.findChild<QWidget*>("footer"), nullptr);
    EXPECT_EQ(pane.findChild<QWidget*>("emptyState"), nullptr);

    button(pane.findChild<QWidget*>("request:r2"), "Don\u2019t Pair")->click();
    s.pendingPairings.pop_back();
    model.show(s);
    turn();
    EXPECT_NE(pane.findChild<QWidget*>("request:r1"), nullptr);
    EXPECT_EQ(pane.findChild<QWidget*>("request:r2"), nullptr);

    button(pane.findChild<QWidget*>("device:d2"), "Remove\u2026")->click();
    auto* dialog = pane.removalDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), "Remove \u201CBob\u201D?");
    // Cancelling must reach no setter: the recorded list still holds only the refusal made
    // earlier.
    dialog->button(QMessageBox::Cancel)->click();
    turn();
    EXPECT_EQ(model.calls, std::vector<std::string>{"respond(r2,false)"});

    // The cancelled dialog is finished, so the button is pressed again and a dialog is asked for
    // anew before confirming.
    button(pane.findChild<QWidget*>("device:d2"), "Remove\u2026")->click();
    button(pane.removalDialog(), "Remove")->click();
    turn();
    // The list was not cleared, so it shows one refusal and one removal, in the order of the
    // clicks.
    EXPECT_EQ(model.calls, (std::vector<std::string>{"respond(r2,false)", "removeDevice(d2)"}));
}

// With neither phones nor requests, the empty state stands alone: no footer and no waiting part.
TEST_F(SettingsWindowFixture, EmptyPhonesList) {
    IPhonesPane pane(model);
    EXPECT_NE(pane.findChild<QWidget*>("emptyState"), nullptr);
    EXPECT_EQ(pane.findChild<QWidget*>("footer"), nullptr);
    EXPECT_EQ(pane.findChild<QWidget*>("waiting"), nullptr);
}

}  // namespace
}  // namespace vel
