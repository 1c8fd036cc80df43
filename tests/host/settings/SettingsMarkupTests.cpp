/*
 * Renders the settings window to pictures and looks at the pixels as well as the widgets. One test
 * puts an image tag into the names that a phone supplies and searches the drawn window for that
 * image's colour; the other writes the window snapshots to a folder and compares them. Both work
 * in a temporary folder that is deleted with its object.
 */
#include "../shell/OffscreenApp.hpp"
#include "host/diagnostics/snapshots/WindowSnapshots.hpp"
#include "host/model/FakeEngineModel.hpp"
#include "host/settings/IPhonesPane.hpp"
#include "host/settings/SettingsWindow.hpp"

#include <QImage>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vel {
namespace {

struct NoLoginItem final : LoginItem {
    bool enabled() const override { return false; }
    void setEnabled(bool) override {}
};

// Makes a folder of its own for each test and deletes it with its contents. mkdtemp replaces the
// Xs in the buffer it is given, so the pattern must be a writable string.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-settings-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

// The conversion drops transparency, so each pixel is opaque and can be compared with qRgb
// directly.
bool holdsMagenta(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) == qRgb(255, 0, 255)) return true;
    return false;
}

bool anyLabelReads(QWidget* root, const QString& fragment) {
    for (auto* label : root->findChildren<QLabel*>())
        if (label->text().contains(fragment)) return true;
    return false;
}

// A phone's name is its letters: markup in it must neither render nor load
// a picture, wherever the window shows it.
TEST(SettingsMarkup, PhoneNamesAreNeverMarkup) {
    testing::OffscreenApp app;
    TempFolder folder;
    const auto picture = folder.path / "magenta.png";
    QImage magenta(64, 64, QImage::Format_RGB32);
    magenta.fill(qRgb(255, 0, 255));
    ASSERT_TRUE(magenta.save(QString::fromStdString(picture.string())));
    // The tag points to a picture that exists, so a label that took the name as rich text would
    // really paint magenta.
    const std::string name = "<img src=\"" + picture.string() + "\">";

    EngineSnapshot s;
    s.hostName = "<b>x</b>";
    s.screenRecordingGranted = s.accessibilityGranted = true;
    // The same name is put in as a pending request, a paired phone, the active session and the
    // sender's last file, to reach the places that print it.
    s.pendingPairings = {{"r1", name, "123456"}};
    s.pairedDevices = {PairedDevice{"d1", name, Bytes{}, currentDate(), std::nullopt}};
    s.activeSession = SessionSummary{name, PathKind::lan, {}, {}};
    s.lastReceivedFile = name;
    FakeEngineModel model(s);
    NoLoginItem loginItem;

    for (auto section : {HostSection::overview, HostSection::iphones}) {
        SettingsWindow window(model, loginItem, {});
        window.select(section);
        window.show();
        QCoreApplication::processEvents();
        // Without this check the test would also pass if the name were not shown at all.
        EXPECT_TRUE(anyLabelReads(&window, QString::fromStdString(name)));
        EXPECT_FALSE(holdsMagenta(window.grab().toImage()));
        if (section == HostSection::iphones) {
            auto* pane = static_cast<IPhonesPane*>(window.pane());
            testing::button(pane, "Remove\u2026")->click();
            auto* dialog = pane->removalDialog();
            ASSERT_NE(dialog, nullptr);
            QCoreApplication::processEvents();
            // QMessageBox guesses the format from the text by default, so plain text has to be set
            // explicitly.
            EXPECT_EQ(dialog->textFormat(), Qt::PlainText);
            EXPECT_TRUE(dialog->text().contains(QString::fromStdString(name)));
            EXPECT_FALSE(holdsMagenta(dialog->grab().toImage()));
            // Closes the dialog before the window that it belongs to is destroyed at the end of
            // the round.
            dialog->reject();
        }
    }
}

TEST(SettingsMarkup, SnapshotsWriteFiveDistinctPicturesOverOlderOnes) {
    testing::OffscreenApp app;
    TempFolder folder;
    // These bytes are no picture, so the load below fails if the older file is not overwritten.
    std::ofstream(folder.path / "window-overview.png") << "old";
    FakeEngineModel model;
    NoLoginItem loginItem;
    renderWindowSnapshots(folder.path, model, loginItem);
    std::vector<QImage> images;
    for (const char* raw : {"overview", "iphones", "away", "privacy", "general"}) {
        QImage image(QString::fromStdString((folder.path / ("window-" + std::string(raw) + ".png")).string()));
        ASSERT_FALSE(image.isNull()) << raw;
        EXPECT_EQ(image.size(), QSize(880, 600));
        // Each picture is compared with all earlier ones, so two sections that render alike are
        // caught; five pictures make ten comparisons.
        for (const auto& earlier : images) EXPECT_NE(image, earlier) << raw;
        images.push_back(image);
    }
    // Exactly five entries also means that no temporary or renamed file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 5);
}

}  // namespace
}  // namespace vel
