/*
 * Clicks through the notice about the missing icon on an offscreen platform and checks what its
 * callbacks receive, then renders its snapshots to a temporary folder and reads them back.
 */
#include "host/diagnostics/snapshots/RoomSnapshot.hpp"
#include "host/shell/RoomNoticeView.hpp"
#include "tests/host/shell/OffscreenApp.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>

using namespace vel;
using namespace vel::testing;

TEST(RoomNoticeView, OkPassesTheMuteChoiceAndSnapshotsWriteTwoPictures) {
    OffscreenApp app;
    std::optional<bool> muted;
    int opened = 0;
    // With false the notice has the wording for a missing tray and no settings button.
    RoomNoticeView view(false, {[&] { ++opened; }, [&](bool mute) { muted = mute; }});
    EXPECT_TRUE(showsText(&view, "Your desktop shows no system tray, so Velmora Host's icon has nowhere to appear."));
    EXPECT_EQ(button(&view, "Menu Bar Settings"), nullptr);
    // Ticked before OK is pressed, as the choice is handed over on that click.
    view.findChild<QCheckBox*>()->setChecked(true);
    button(&view, "OK")->click();
    EXPECT_EQ(muted, true);
    button(&view, "Open Velmora Host")->click();
    EXPECT_EQ(opened, 1);

    TempFolder folder;
    renderRoomNoticeSnapshot(folder.path);
    for (const char* name : {"menubar-room", "menubar-room-notch"}) {
        // An image is null when the file is missing or unreadable, so this covers both.
        EXPECT_FALSE(QImage(QString::fromStdString((folder.path / (std::string(name) + ".png")).string())).isNull())
            << name;
    }
}
