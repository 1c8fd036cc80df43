/*
 * Joins the pairing alerts to a real engine through the host model, with test phones on the other
 * end. A phone's request travels through the engine into the model's state and raises an alert;
 * the button or key pressed there travels back and arrives at the phone as a pairing result. The
 * engine's work is moved on by settling the fixture, and Qt's events are processed separately.
 */
#include "host/shell/HostEngineModel.hpp"
#include "host/shell/PairingAlerts.hpp"
#include "kit/protocol/messages/PairingResult.hpp"
#include "tests/host/engine/SessionFixture.hpp"
#include "tests/host/shell/OffscreenApp.hpp"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

using namespace vel;
using namespace vel::testing;

namespace {

// Empty while the phone has received no result, so that a refusal is never confused with silence.
std::optional<bool> accepted(const TestPhone& phone) {
    const auto result = phone.lastJSON<PairingResult>(MessageType::pairingResult);
    if (!result) return std::nullopt;
    return result->accepted;
}

}  // namespace

// The alerts over the real engine: each phone's code on screen in turn, the
// answer reaching that phone, and an expired request's alert gone unanswered.
TEST(PairingAlertsWithTheEngine, TwoRequestsInTurnThenOneThatExpires) {
    OffscreenApp qt;
    SessionFixture f;
    HostEngineModel model(f.engine);
    PairingAlerts alerts(model);

    auto ann = f.connect("192.168.1.30", VelCrypto::newID(), "Ann");
    ann->startPairing();
    auto bob = f.connect("192.168.1.31", VelCrypto::newID(), "Bob");
    bob->startPairing();
    f.settle();
    ASSERT_EQ(model.state().pendingPairings.size(), 2u);
    ASSERT_NE(alerts.current(), nullptr);
    EXPECT_EQ(alerts.current()->text(), "Pair with \u201CAnn\u201D?");
    // The code is read from the phone's channel, not from the model, so this compares what the two
    // ends hold. The alert splits it after the third digit.
    const auto annCode = ann->channel->pairingCode().value_or("?");
    EXPECT_TRUE(alerts.current()->informativeText().contains(
        QString::fromStdString(annCode.substr(0, 3) + " " + annCode.substr(3))));

    button(alerts.current(), "Pair")->click();
    f.settle();
    QApplication::processEvents();
    EXPECT_EQ(accepted(*ann), true);
    ASSERT_NE(alerts.current(), nullptr);
    EXPECT_EQ(alerts.current()->text(), "Pair with \u201CBob\u201D?");
    QTest::keyClick(alerts.current(), Qt::Key_Escape);
    f.settle();
    QApplication::processEvents();
    EXPECT_EQ(accepted(*bob), false);
    EXPECT_EQ(alerts.current(), nullptr);
    // Bob was declined, so only Ann is stored.
    ASSERT_EQ(model.state().pairedDevices.size(), 1u);
    EXPECT_EQ(model.state().pairedDevices[0].deviceName, "Ann");

    auto cy = f.connect("192.168.1.32", VelCrypto::newID(), "Cy");
    cy->startPairing();
    f.settle();
    ASSERT_NE(alerts.current(), nullptr);
    // Becomes null when the box is destroyed, which tells a deleted alert from one that is merely
    // hidden.
    QPointer<QMessageBox> cyAlert = alerts.current();
    // Enough for the engine to let Cy's request expire.
    f.advance(91);
    QApplication::processEvents();
    // Processing events leaves objects marked for later deletion alive when no event loop is
    // running; this delivers those deletions so the pointer can be checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(model.state().pendingPairings.empty());
    EXPECT_EQ(alerts.current(), nullptr);
    EXPECT_TRUE(cyAlert.isNull()) << "the expired request's alert is gone";
    EXPECT_EQ(accepted(*cy), false) << "declined by the engine on expiry, not by the alert";
}
