/*
 * Checks the setup steps at three levels: the content that works out the title and hint from the
 * permissions, the view that draws one such content, and the window that follows the model and
 * redraws as permissions are granted. The last test renders the snapshots and reads them back from
 * disk.
 */
#include "host/diagnostics/snapshots/SetupSnapshots.hpp"
#include "host/model/FakeEngineModel.hpp"
#include "host/shell/SetupWindow.hpp"
#include "tests/host/shell/OffscreenApp.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <QImage>

using namespace vel;
using namespace vel::testing;
using State = DownloadsAccess::State;

TEST(SetupContent, TitleCountsOpenStepsAndARefusalCountsAsAnswered) {
    struct Case {
        SetupContent content;
        const char* title;
        bool allSet;
        bool hint;
    };
    // The title counts the steps still open. With only the first granted, 3 - 1 = 2 remain; with
    // two granted and downloads denied none do, because a refusal is an answer. The session hint
    // depends on the second permission alone: it goes once that is granted, whatever the downloads
    // state.
    const std::vector<Case> cases = {
        {{false, false, State::notAsked}, "3 permissions and you're ready", false, true},
        {{true, false, State::notAsked}, "2 permissions and you're ready", false, true},
        {{true, false, State::allowed}, "One more and you're ready", false, true},
        {{true, true, State::notAsked}, "One more and you're ready", false, false},
        {{true, true, State::denied}, "You're all set", true, false},
        {{true, true, State::allowed}, "You're all set", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.content.title(), c.title);
        EXPECT_EQ(c.content.allSet(), c.allSet) << c.title;
        EXPECT_EQ(c.content.showsSessionHint(), c.hint) << c.title;
    }
}

TEST(SetupView, NothingGrantedAndDownloadsRefusedShowTheirControls) {
    OffscreenApp app;
    SetupView none({false, false, State::notAsked}, {});
    EXPECT_TRUE(showsText(&none, "3 permissions and you're ready"));
    EXPECT_TRUE(showsText(&none, "Not on Xorg? Log out, choose an Xorg session, then reopen Velmora Host."));
    EXPECT_NE(button(&none, "Later"), nullptr);
    // A badge shows its step's number while the step is open, a check mark once granted and an
    // exclamation mark when refused. Looking it up by text and comparing its object name ties the
    // mark to the right step.
    EXPECT_EQ(labelWith(&none, "1")->objectName(), "badge1");

    int asked = 0;
    // Only the action under test is filled in; the others stay empty and their buttons are not
    // clicked.
    SetupView::Actions actions;
    actions.askDownloads = [&] { ++asked; };
    SetupView denied({true, true, State::denied}, actions);
    EXPECT_TRUE(showsText(&denied, "You're all set"));
    EXPECT_NE(button(&denied, "Done"), nullptr);
    EXPECT_EQ(labelWith(&denied, "!")->objectName(), "badge3");
    EXPECT_TRUE(showsText(&denied, "Velmora Host can't write to your Downloads folder, so files from your iPhone "
                                   "can't be saved."));
    EXPECT_FALSE(showsText(&denied, "Not on Xorg? Log out, choose an Xorg session, then reopen Velmora Host."));
    ASSERT_NE(button(&denied, "Allow…"), nullptr) << "a refusal is asked about again";
    button(&denied, "Allow…")->click();
    EXPECT_EQ(asked, 1);
}

TEST(SetupWindow, FollowsAGrantWithoutReopeningAndIsOneWindow) {
    OffscreenApp app;
    EngineSnapshot state;
    // One of three permissions is granted from the start, hence the title with 2.
    state.screenRecordingGranted = true;
    FakeEngineModel model(state);
    SetupWindow window(model, nullptr, {});
    window.show();
    window.show();
    EXPECT_TRUE(showsText(&window.window(), "2 permissions and you're ready"));
    EXPECT_EQ(labelWith(&window.window(), "✓")->objectName(), "badge1");
    state.accessibilityGranted = true;
    // The window is still open, so the new title must come from the model's change and not from
    // showing it again.
    model.show(state);
    QApplication::processEvents();
    EXPECT_TRUE(showsText(&window.window(), "One more and you're ready"));
    // Searches the whole widget tree, so an old row left behind by the redraw would make this 2.
    EXPECT_EQ(window.window().findChildren<QLabel*>("badge2").size(), 1u);
    EXPECT_EQ(window.window().findChild<QLabel*>("badge2")->text(), "✓");
    EXPECT_EQ(QApplication::topLevelWidgets().count(&window.window()), 1);
}

TEST(SetupWindow, SnapshotsWriteFivePictures) {
    OffscreenApp app;
    TempFolder folder;
    renderSetupSnapshots(folder.path);
    for (const char* name : {"setup-none", "setup-one", "setup-downloads", "setup-denied", "setup-done"}) {
        const QImage image(QString::fromStdString((folder.path / (std::string(name) + ".png")).string()));
        // A missing or unreadable file gives an image of width 0, so this also proves that each
        // picture was written.
        EXPECT_EQ(image.width(), 480) << name;
    }
    // A folder that does not exist is left that way: rendering neither creates it nor throws.
    renderSetupSnapshots(folder.path / "missing");
    EXPECT_FALSE(std::filesystem::exists(folder.path / "missing"));
}
