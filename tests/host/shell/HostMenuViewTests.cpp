/*
 * Drives the tray menu's view through a fake engine and a fake login item, on an offscreen Qt
 * application. A test puts an EngineSnapshot into the model, which the open view follows, then
 * looks for the texts and buttons that state should give. In the other direction it clicks or
 * types and compares model.calls, the fake's list of setter calls written out as text. That list
 * is shared by the whole test, so it is emptied before the part a check is about.
 */
#include "host/model/FakeEngineModel.hpp"
#include "host/model/MenuTexts.hpp"
#include "host/shell/AwayPreview.hpp"
#include "host/shell/HostMenuView.hpp"
#include "platform/system/FakeLoginItem.hpp"
#include "tests/host/shell/OffscreenApp.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vel;
using namespace vel::testing;

namespace {

struct MenuFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the view goes first, while the model and login
    // item it was built on and the Qt application its widgets need still exist. Keep qt first and
    // view last.
    OffscreenApp qt;
    FakeEngineModel model;
    FakeLoginItem login;
    std::unique_ptr<HostMenuView> view;

    // Sets the state before building the view, so the view's first look at the model already finds
    // it. Events are processed to let showing the view take effect, and calls are cleared last, so
    // a test counts what happens after opening.
    void open(EngineSnapshot state = {}, bool showSettings = true) {
        model.show(std::move(state));
        view = std::make_unique<HostMenuView>(model, login, showSettings, MenuActions{});
        view->show();
        QApplication::processEvents();
        model.calls.clear();
    }
    // Null when the button found under that title is not a check box, which is why the switch test
    // asserts on it before clicking.
    QCheckBox* box(const char* title) { return qobject_cast<QCheckBox*>(button(view.get(), title)); }
};

}  // namespace

// Checks both directions: a click must reach the engine as one call, while a change coming from
// the engine must move the switch without calling the setter again, or the two would echo each
// other.
TEST_F(MenuFixture, EachSwitchCallsItsSetterOnceAndEngineChangesCallNone) {
    open();
    const std::pair<const char*, const char*> switches[] = {
        {"Access from anywhere", "setReachAnywhere(true)"},
        {"Velmora Reach", "setRemoteAccess(true)"},
        {"Show the lock screen on iPhone", "setLockScreenOnPhone(true)"},
        {"Cover this computer's screen", "setCoverScreen(true)"},
        {"Share sound", "setShareAudio(true)"},
        {"Share clipboard", "setShareClipboard(true)"},
        {"Keep computer awake", "setKeepAwake(true)"},
    };
    // The default snapshot has all of these off, so one click turns a switch on and the expected
    // argument is true. Clearing calls on each pass means the comparison also fails on a second
    // call or on a neighbour's setter.
    for (const auto& [title, call] : switches) {
        model.calls.clear();
        auto* toggle = box(title);
        ASSERT_NE(toggle, nullptr) << title;
        toggle->click();
        EXPECT_EQ(model.calls, std::vector<std::string>{call}) << title;
        EXPECT_TRUE(toggle->isChecked()) << title;
    }

    // The engine (or the settings window) turns them all off: the switches
    // follow, and nothing is written back.
    model.calls.clear();
    model.show(EngineSnapshot{});
    for (const auto& [title, call] : switches) EXPECT_FALSE(box(title)->isChecked()) << title;
    EXPECT_TRUE(model.calls.empty());
}

// The relay field is shown while remoteAccess is on, and a pairing request waits so that a Return
// leaking out of the field would have something to approve.
TEST_F(MenuFixture, TheRelayAddressIsSavedAsTypedByButtonOrReturnAndReturnThereApprovesNothing) {
    EngineSnapshot state;
    state.remoteAccess = true;
    state.relayAddress = "saved:1";
    state.pendingPairings = {{"r1", "Ann", "123456"}};
    open(state);
    auto* field = view->findChild<QLineEdit*>("relayField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "saved:1");  // loaded when the view came on screen

    // The blanks at both ends are deliberate: they must arrive in setRelayAddress untouched, so
    // trimming is not the view's job.
    field->setText("  relay.example:7700 ");
    button(view.get(), "Save")->click();
    field->setFocus();
    field->setText(" other ");
    QTest::keyClick(field, Qt::Key_Return);
    // Compares the whole list, so a respond(r1,true) caused by the Return in the field would fail
    // here too.
    EXPECT_EQ(model.calls, (std::vector<std::string>{"setRelayAddress(  relay.example:7700 )", "setRelayAddress( other )"}));

    // Turning the relay off hides the field; the address stays.
    box("Velmora Reach")->click();
    // isVisibleTo asks whether the field would show if the view did, so the answer does not depend
    // on the window itself being on screen.
    EXPECT_FALSE(field->isVisibleTo(view.get()));
    EXPECT_EQ(model.state().relayAddress, " other ");
}

TEST_F(MenuFixture, PairingCardsShowTheGroupedCodeAndTheNameLiterallyAndAnswer) {
    EngineSnapshot state;
    // The first name carries markup and an escape character: the tags must appear as typed and the
    // control character must be dropped. The codes cover both forms: six digits are split as 123
    // 456, five digits stay together.
    state.pendingPairings = {{"r1", "<b>Ann</b>\x1b", "123456"}, {"r2", "Bob", "98765"}};
    open(state, false);
    auto* name = labelWith(view.get(), "\u201C<b>Ann</b>\u201D wants to pair");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_TRUE(showsText(view.get(), "123 456"));
    EXPECT_TRUE(showsText(view.get(), "98765"));

    auto pairs = view->findChildren<QPushButton*>();
    std::vector<QPushButton*> pair, decline;
    // Buttons are gathered in child order, which the checks below take to be the order of the
    // requests: pair[0] belongs to r1 and decline[1] to r2. Answering different cards in different
    // ways shows that a button carries its own request's id.
    for (auto* b : pairs) {
        if (b->text() == "Pair") pair.push_back(b);
        if (b->text() == "Don\u2019t Pair") decline.push_back(b);
    }
    ASSERT_EQ(pair.size(), 2u);
    ASSERT_EQ(decline.size(), 2u);
    pair[0]->click();
    decline[1]->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"respond(r1,true)", "respond(r2,false)"}));

    // Return anywhere but the relay field answers the first card.
    model.calls.clear();
    // The snapshot still holds both requests after the answers above, so the first card is again
    // r1's. The cards go when the engine's state drops them, not when a button is pressed.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(model.calls, std::vector<std::string>{"respond(r1,true)"});

    // The engine drops the requests: the cards go.
    model.show(EngineSnapshot{});
    EXPECT_EQ(labelWith(view.get(), "123 456"), nullptr);
}

TEST_F(MenuFixture, SessionCoverAndPermissionSectionsFollowTheState) {
    EngineSnapshot state;
    // One permission is granted and the other left at its default, so the section must list Screen
    // Recording alone.
    state.localInputAt = currentDate();
    state.accessibilityGranted = true;
    open(state);
    EXPECT_TRUE(showsText(view.get(), "No iPhone connected"));
    EXPECT_FALSE(showsText(view.get(), "Screen stays covered until this computer locks"));
    EXPECT_TRUE(showsText(view.get(), "Permissions needed"));
    EXPECT_TRUE(showsText(view.get(), "Screen Recording"));
    EXPECT_FALSE(showsText(view.get(), "Accessibility"));

    state.screenCovered = true;
    model.show(state);
    EXPECT_TRUE(showsText(view.get(), "Screen stays covered until this computer locks"));
    bool localShown = false;
    // The sentence ends in a time that differs from run to run, so its start is compared.
    // Visibility is checked as well, since a hidden label would still be found among the children.
    for (auto* l : view->findChildren<QLabel*>())
        localShown |= l->text().startsWith("Someone used this computer's keyboard or trackpad at ") && l->isVisibleTo(view.get());
    EXPECT_TRUE(localShown);

    // With a session active the cover line changes its wording, and with the second permission
    // granted the whole permissions section goes.
    state.activeSession = SessionSummary{"Ann", PathKind::internet, {}, {}};
    state.screenRecordingGranted = true;
    model.show(state);
    EXPECT_TRUE(showsText(view.get(), "Screen covered for people nearby"));
    EXPECT_TRUE(showsText(view.get(), "Connected: Ann"));
    EXPECT_TRUE(showsText(view.get(), "Over the internet"));
    EXPECT_FALSE(showsText(view.get(), "Permissions needed"));
    button(view.get(), "Disconnect")->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"disconnect()"});
}

TEST_F(MenuFixture, PairedPhonesListAndRemoveWithoutAsking) {
    EngineSnapshot state;
    open(state);
    EXPECT_TRUE(showsText(view.get(), "Open Velmora on your iPhone on the same Wi-Fi and tap this computer to pair."));
    PairedDevice phone;
    phone.deviceID = "d1";
    phone.deviceName = "Ann's iPhone";
    // 26 hours is more than one day and less than two, which the row should word as yesterday.
    phone.lastSeen = currentDate() - std::chrono::hours(26);
    state.pairedDevices = {phone};
    model.show(state);
    EXPECT_TRUE(showsText(view.get(), "Ann's iPhone"));
    EXPECT_TRUE(showsText(view.get(), "Last used yesterday"));
    EXPECT_FALSE(showsText(view.get(), "Open Velmora on your iPhone on the same Wi-Fi and tap this computer to pair."));
    // The button is found by its tool tip. The call must be there straight after the click, with
    // no question in between.
    for (auto* b : view->findChildren<QAbstractButton*>())
        if (b->toolTip() == "Remove this iPhone") b->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"removeDevice(d1)"});
}

TEST_F(MenuFixture, OpenAtLoginShowsWhatTheDesktopReallyDoes) {
    struct Case {
        bool refuse, stuckOff, expected;
    };
    // The switch must end where the login item really is: on after a change that worked, back off
    // when the change was refused or had no effect. One change in all three cases means that
    // setting the switch back does not ask the login item a second time.
    for (const auto& c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        // The previous case's view goes before the fake is reset, so the next view starts from a
        // login item that is off.
        view.reset();
        login.on = false;
        login.changes = 0;
        login.refuse = c.refuse;
        login.stuckOff = c.stuckOff;
        open();
        auto* toggle = box("Open at login");
        toggle->click();
        EXPECT_EQ(toggle->isChecked(), c.expected);
        EXPECT_EQ(login.changes, 1);
    }
}

TEST_F(MenuFixture, TheColumnIs340WideAndScrollsInsideItsLimit) {
    EngineSnapshot state;
    state.lastError = "Something long went wrong";
    open(state);
    EXPECT_EQ(view->width(), HostMenuView::columnWidth);
    const int natural = view->height();
    // The limit caps the height but never stretches it: a natural height of 700 would become 300,
    // one of 250 would stay 250.
    view->setMaxHeight(300);
    EXPECT_LT(natural, 3000);
    EXPECT_EQ(view->height(), std::min(300, natural));

    view = std::make_unique<HostMenuView>(model, login, false, MenuActions{});
    view->show();
    QApplication::processEvents();
    EXPECT_LT(view->height(), natural) << "the closed Settings group takes no room";
}

TEST_F(MenuFixture, TheRouterStatusShowsInSettingsOrAsTheWarningAtTheTopWithItsButtons) {
    // Router buttons act through callbacks handed to the view, not through the engine, so their
    // presses are recorded here and model.calls can stay empty to the end.
    std::vector<std::string> router;
    PortStatusView::Actions actions;
    actions.copyInternetAddress = [&](const std::string& address, std::uint16_t port) {
        router.push_back("copy " + PortStatusView::addressText(address, port));
    };
    actions.openRouterSettings = [&] { router.push_back("router settings"); };
    actions.openRouterHelp = [&] { router.push_back("help"); };
    const auto shown = [this](const char* text) { return showsText(view.get(), text); };
    // Stands in for open(), which passes empty MenuActions and so could not observe the router
    // buttons.
    const auto openWith = [&](const EngineSnapshot& state) {
        model.show(state);
        MenuActions menu;
        menu.router = actions;
        view = std::make_unique<HostMenuView>(model, login, true, menu);
        view->show();
        QApplication::processEvents();
        model.calls.clear();
    };

    // Off or mapped, the status sits under the switch, whatever its position.
    EngineSnapshot state;
    state.portStatus = PortMapperStatus::mapped("203.0.113.24", 7701, "UPnP");
    openWith(state);
    EXPECT_FALSE(shown("Away from home stopped working"));
    EXPECT_FALSE(shown("Stopped working: see the top of this menu."));
    EXPECT_TRUE(shown("203.0.113.24:7701"));
    button(view.get(), "Copy")->click();
    EXPECT_EQ(router, std::vector<std::string>{"copy 203.0.113.24:7701"});

    // Stopped: the warning with its buttons at the top, a pointer in Settings.
    state = awayStoppedPreview(state);
    // The same view stays open from here on, so these checks cover a status changing under an open
    // menu.
    model.show(state);
    EXPECT_TRUE(shown("Away from home stopped working"));
    EXPECT_TRUE(shown("Stopped working: see the top of this menu."));
    // Counts visible buttons only, since a hidden one with the same text must not be mistaken for
    // a second offer.
    std::vector<QAbstractButton*> routerButtons;
    for (auto* b : view->findChildren<QAbstractButton*>())
        if (b->text() == "Open Router Settings" && b->isVisibleTo(view.get())) routerButtons.push_back(b);
    ASSERT_EQ(routerButtons.size(), 1u) << "the one under the warning only";
    routerButtons.front()->click();
    EXPECT_EQ(router.back(), "router settings");
    EXPECT_EQ(labelWith(view.get(), "203.0.113.24:7701"), nullptr) << "the old status's view is gone";

    // The relay takes over: the same failure shows in Settings, not at the top.
    state.remoteAccess = true;
    // Only the relay fields change; portStatus is still the stopped one. Its reason must therefore
    // stay readable while the warning and the pointer to it go.
    state.effectiveRelayAddress = MenuTexts::effectiveRelayAddress("");
    model.show(state);
    EXPECT_FALSE(shown("Away from home stopped working"));
    EXPECT_FALSE(shown("Stopped working: see the top of this menu."));
    EXPECT_TRUE(shown(state.portStatus.reason.c_str()));
    EXPECT_NE(button(view.get(), "Open Router Settings"), nullptr);
    EXPECT_TRUE(model.calls.empty()) << "showing a status never writes to the engine";
}
