/*
 * Drives the Away from Home pane with a fake engine model. State goes in as an EngineSnapshot,
 * through the model's constructor or model.show, and user actions come out as entries in
 * model.calls. The tests look at which named sections are visible and which setters ran, so a
 * pushed snapshot must change the pane without calling a setter.
 */
#include "../shell/OffscreenApp.hpp"
#include "host/model/FakeEngineModel.hpp"
#include "host/model/MenuTexts.hpp"
#include "host/settings/AwayPane.hpp"
#include "host/widgets/PortStatusView.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vel {
namespace {

// True only if the widget exists and would be visible once the pane is, so the pane itself need
// not be on screen.
bool shows(QWidget* pane, const char* name) {
    auto* w = pane->findChild<QWidget*>(name);
    return w && w->isVisibleTo(pane);
}

// The router view the pane draws under `name` (a replaced one may linger
// hidden until the event loop deletes it). The shell's views are plain
// widgets to Qt, so they are told apart by their C++ type.
template <typename View = PortStatusView>
View* routerView(QWidget* pane, const char* name) {
    // The holder called name must exist, as its lookup is not checked. isHidden is asked instead
    // of isVisible because nothing is visible in a pane that was never shown.
    for (auto* widget : pane->findChild<QWidget*>(name)->findChildren<QWidget*>())
        if (auto* view = dynamic_cast<View*>(widget); view && !widget->isHidden()) return view;
    return nullptr;
}

// An address of blanks alone leaves the group closed, yet the field still holds those blanks
// unchanged.
TEST(AwayPane, DraftOpensTheGroupOnlyForText) {
    testing::OffscreenApp app;
    const struct {
        const char* saved;
        bool open;
    } cases[] = {{"", false}, {"   ", false}, {"relay.example.net:7700", true}};
    for (const auto& c : cases) {
        EngineSnapshot s;
        s.relayAddress = c.saved;
        FakeEngineModel model(s);
        AwayPane pane(model);
        EXPECT_EQ(pane.ownRelayOpen(), c.open) << c.saved;
        EXPECT_EQ(pane.relayField()->text(), c.saved);
    }
}

// The space at the end must reach the model untrimmed. Comparing the whole list also proves that
// Return stores once, not a second time through the button.
TEST(AwayPane, SaveAndReturnStoreTheTextAsTypedOnce) {
    testing::OffscreenApp app;
    FakeEngineModel model;
    AwayPane pane(model);
    pane.show();
    testing::button(&pane, "Your own relay server")->click();
    ASSERT_TRUE(pane.ownRelayOpen());
    pane.relayField()->setText("relay.example.net:7700 ");
    QTest::keyClick(pane.relayField(), Qt::Key_Return);
    EXPECT_EQ(model.calls, std::vector<std::string>{"setRelayAddress(relay.example.net:7700 )"});
    // Cleared so that the next comparison sees the Save click alone.
    model.calls.clear();
    pane.relayField()->setText("");
    testing::button(&pane, "Save")->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"setRelayAddress()"});
    // Saving an empty address leaves the open group open; only a newly made pane starts closed for
    // such a text.
    EXPECT_TRUE(pane.ownRelayOpen());
}

// The stopped notice depends on whether a way in is left. At first the router has failed and
// remote access is off, so it shows; a usable relay then replaces it with the status rows.
TEST(AwayPane, WhatShowsFollowsTheEngine) {
    testing::OffscreenApp app;
    EngineSnapshot s;
    s.reachAnywhere = true;
    s.portStatus = PortMapperStatus::failed("refused");
    s.effectiveRelayAddress = MenuTexts::effectiveRelayAddress("");
    FakeEngineModel model(s);
    AwayPane pane(model);
    EXPECT_TRUE(shows(&pane, "awayStopped"));
    EXPECT_FALSE(shows(&pane, "portStatus"));
    EXPECT_FALSE(shows(&pane, "relayStatus"));
    EXPECT_FALSE(shows(&pane, "cloudStatus"));

    s.remoteAccess = true;  // the default relay stands in
    s.cloudStatus = "Shared with your iPhones.";
    model.show(s);
    EXPECT_FALSE(shows(&pane, "awayStopped"));
    EXPECT_TRUE(shows(&pane, "portStatus"));
    EXPECT_TRUE(shows(&pane, "relayStatus"));
    EXPECT_TRUE(shows(&pane, "cloudStatus"));

    // The port 99999 is above 65535, so the relay is no way in, and with the router still failed
    // the notice returns.
    s.effectiveRelayAddress = "relay.example.net:99999";  // an own address that does not parse
    model.show(s);
    EXPECT_TRUE(shows(&pane, "awayStopped"));
    EXPECT_TRUE(model.calls.empty());
}

// The view is compared by pointer: a snapshot that changes only the cloud text must keep the same
// object, while a new port status replaces it with a section of another type.
TEST(AwayPane, RouterStateIsTheShellsViewMadeAnewOnlyWhenItChanges) {
    testing::OffscreenApp app;
    EngineSnapshot s;
    s.reachAnywhere = true;
    s.portStatus = PortMapperStatus::mapped("203.0.113.24", 7701, "UPnP");
    FakeEngineModel model(s);
    AwayPane pane(model);
    auto* mapped = routerView(&pane, "portStatus");
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->findChild<QLabel*>("internetAddress")->text(), "203.0.113.24:7701");
    EXPECT_NE(mapped->findChild<QPushButton*>("copy"), nullptr);

    s.cloudStatus = "Shared with your iPhones.";  // the router's state as it was
    model.show(s);
    EXPECT_EQ(routerView(&pane, "portStatus"), mapped);

    s.portStatus = PortMapperStatus::failed("The router said no.");
    model.show(s);
    auto* stopped = routerView<AwayStoppedSection>(&pane, "awayStopped");
    ASSERT_NE(stopped, nullptr);
    EXPECT_TRUE(testing::showsText(stopped, "Away from home stopped working"));
    auto* open = testing::button(stopped, PortStatusView::title(PortStatusView::Button::openRouterSettings));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisibleTo(stopped));
    EXPECT_TRUE(model.calls.empty());
}

}  // namespace
}  // namespace vel
