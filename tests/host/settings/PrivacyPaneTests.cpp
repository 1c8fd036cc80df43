/*
 * Checks that the Privacy pane follows the engine's snapshots and reports only real clicks.
 * Notices for a covered screen and for local input come and go as snapshots are pushed, and the
 * switches change with them while model.calls stays empty.
 */
#include "../shell/OffscreenApp.hpp"
#include "host/model/FakeEngineModel.hpp"
#include "host/model/SettingsRules.hpp"
#include "host/settings/PrivacyPane.hpp"
#include "host/settings/ToggleRow.hpp"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace vel {
namespace {

// Gives null for a notice that is missing or hidden, so one comparison covers both. The notice's
// text is taken from its last label, so it must hold at least one.
QLabel* noticeText(QWidget* pane, const char* name) {
    auto* notice = pane->findChild<QWidget*>(name);
    return notice && notice->isVisibleTo(pane) ? notice->findChildren<QLabel*>().last() : nullptr;
}

TEST(PrivacyPane, CoverNoticesFollowTheEngine) {
    testing::OffscreenApp app;
    EngineSnapshot s;
    s.screenCovered = true;
    s.activeSession = SessionSummary{"Ann", PathKind::lan, {}, {}};
    FakeEngineModel model(s);
    PrivacyPane pane(model);
    ASSERT_NE(noticeText(&pane, "coveredNotice"), nullptr);
    EXPECT_EQ(noticeText(&pane, "coveredNotice")->text(), "Screen covered for people nearby");
    EXPECT_EQ(noticeText(&pane, "inputNotice"), nullptr);
    // The screen is still covered but nobody is connected, and the wording changes for that alone.
    s.activeSession.reset();
    model.show(s);
    EXPECT_EQ(noticeText(&pane, "coveredNotice")->text(), "Screen stays covered until this computer locks");
    s.screenCovered = false;
    s.localInputAt = Date{std::chrono::seconds{1772539200}};
    model.show(s);
    EXPECT_EQ(noticeText(&pane, "coveredNotice"), nullptr);
    ASSERT_NE(noticeText(&pane, "inputNotice"), nullptr);
    // Only the fixed beginning is compared, as the time comes after it.
    EXPECT_TRUE(noticeText(&pane, "inputNotice")->text().startsWith("Someone used this computer's keyboard or trackpad at "));
}

// Setting a switch from a snapshot must not count as a click, or each push would be written back
// to the engine. The one click afterwards shows that the switch does still report.
TEST(PrivacyPane, PushesCallNoSetterAndAClickCallsOne) {
    testing::OffscreenApp app;
    FakeEngineModel model;
    PrivacyPane pane(model);
    EngineSnapshot s;
    s.shareAudio = true;
    s.coverScreen = true;
    model.show(s);
    EXPECT_TRUE(model.calls.empty());
    auto* cover = static_cast<ToggleRow*>(pane.findChild<QWidget*>("coverScreen"));
    auto* sound = static_cast<ToggleRow*>(pane.findChild<QWidget*>("shareAudio"));
    EXPECT_TRUE(cover->isOn());
    EXPECT_TRUE(sound->isOn());
    sound->box()->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"setShareAudio(false)"});
    EXPECT_FALSE(sound->isOn());
}

}  // namespace
}  // namespace vel
