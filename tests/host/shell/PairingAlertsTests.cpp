/*
 * Drives the pairing alerts from a fake model: each snapshot lists the waiting requests, the
 * alerts show one message box at a time, and an answer comes back as a recorded call on the model.
 * The tests cover the order of alerts, repeated codes and requests that vanish while their alert
 * is open.
 */
#include "host/model/FakeEngineModel.hpp"
#include "host/shell/PairingAlerts.hpp"
#include "tests/host/shell/OffscreenApp.hpp"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

using namespace vel;
using namespace vel::testing;

namespace {

struct AlertFixture : ::testing::Test {
    OffscreenApp qt;
    FakeEngineModel model;
    PairingAlerts alerts{model};

    // Each call replaces the whole list, so a request left out of it counts as gone. Events are
    // processed before returning, so the alerts have reacted by the time a test looks.
    void list(std::vector<PendingPairing> requests) {
        EngineSnapshot state;
        state.pendingPairings = std::move(requests);
        model.show(state);
        QApplication::processEvents();
    }
    QString shownTitle() { return alerts.current() ? alerts.current()->text() : QString(); }
    // Counts the visible boxes of the whole application, not just the current one, so a second
    // alert stacked behind the first would be noticed.
    int openAlerts() {
        int count = 0;
        for (auto* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) ++count;
        return count;
    }
    // A failed assertion here leaves only this helper; the calling test carries on.
    void click(const char* title) {
        ASSERT_NE(alerts.current(), nullptr);
        auto* b = button(alerts.current(), title);
        ASSERT_NE(b, nullptr) << title;
        b->click();
        QApplication::processEvents();
    }
};

}  // namespace

TEST_F(AlertFixture, PairApprovesAndDontPairDeclinesOneAlertAtATime) {
    list({{"r1", "Ann", "123456"}, {"r2", "Bob", "654321"}});
    EXPECT_EQ(openAlerts(), 1) << "the second waits its turn";
    EXPECT_EQ(shownTitle(), "Pair with \u201CAnn\u201D?");
    EXPECT_TRUE(alerts.current()->informativeText().contains("123 456"));
    EXPECT_EQ(alerts.current()->windowTitle(), "Velmora Host");
    EXPECT_EQ(alerts.current()->defaultButton()->text(), "Pair");

    // A list change while the first is open stacks nothing.
    list({{"r1", "Ann", "123456"}, {"r2", "Bob", "654321"}});
    EXPECT_EQ(openAlerts(), 1);

    click("Pair");
    EXPECT_EQ(model.calls, std::vector<std::string>{"respond(r1,true)"});
    EXPECT_EQ(shownTitle(), "Pair with \u201CBob\u201D?");
    // Escape is the same answer as declining, so r2 is recorded with false.
    QTest::keyClick(alerts.current(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"respond(r1,true)", "respond(r2,false)"}));
    EXPECT_EQ(alerts.current(), nullptr);
}

TEST_F(AlertFixture, ARepeatedCodeRaisesNoSecondAlert) {
    list({{"r1", "Ann", "123456"}});
    click("Don\u2019t Pair");
    // The empty list ends r1 before r2 arrives. The new request has another id and name, so only
    // the shared code 123456 can hold its alert back.
    list({});
    list({{"r2", "Ann again", "123456"}});
    EXPECT_EQ(alerts.current(), nullptr);
    EXPECT_EQ(model.calls, std::vector<std::string>{"respond(r1,false)"});
}

TEST_F(AlertFixture, AnAlertWhoseRequestLeftClosesUnansweredAndTheNextComes) {
    list({{"r1", "Ann", "123456"}, {"r2", "Bob", "654321"}, {"r3", "Cy", "111111"}});
    // Ann's request expires, Bob's is answered in the popover meanwhile.
    list({{"r3", "Cy", "111111"}});
    // Two requests left at once, so the alerts must skip Bob, who was next in line, and go
    // straight to Cy.
    EXPECT_EQ(shownTitle(), "Pair with \u201CCy\u201D?");
    EXPECT_EQ(openAlerts(), 1);
    list({});
    EXPECT_EQ(alerts.current(), nullptr);
    EXPECT_EQ(openAlerts(), 0);
    EXPECT_TRUE(model.calls.empty()) << "nothing was answered for the person";
}
