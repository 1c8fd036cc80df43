#include "host/settings/AwayPane.hpp"
#include "host/shell/FakeEngineModel.hpp"
#include "host/shell/MenuTexts.hpp"
#include "../shell/OffscreenApp.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vel {
namespace {

bool shows(QWidget* pane, const char* name) {
    auto* w = pane->findChild<QWidget*>(name);
    return w && w->isVisibleTo(pane);
}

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
    model.calls.clear();
    pane.relayField()->setText("");
    testing::button(&pane, "Save")->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"setRelayAddress()"});
    EXPECT_TRUE(pane.ownRelayOpen());
}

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

    s.effectiveRelayAddress = "relay.example.net:99999";  // an own address that does not parse
    model.show(s);
    EXPECT_TRUE(shows(&pane, "awayStopped"));
    EXPECT_TRUE(model.calls.empty());
}

}  // namespace
}  // namespace vel
