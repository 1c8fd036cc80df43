/*
 * Renders the away status pictures into a temporary folder with an offscreen application and reads
 * them back by name, checking that they have the fixed width and more than a minimal height.
 */
#include "host/diagnostics/snapshots/AwaySnapshots.hpp"
#include "tests/host/shell/OffscreenApp.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <QImage>

using namespace vel;
using namespace vel::testing;

TEST(AwaySnapshots, SixPicturesOfTheStatusViewsOrNoneWithoutAFolder) {
    OffscreenApp app;
    TempFolder folder;
    renderAwaySnapshots(folder.path);
    for (const char* name : {"anywhere-on", "anywhere-refused", "anywhere-two-routers", "anywhere-shared",
                             "anywhere-firewall", "menu-stopped"}) {
        // A missing or unreadable file gives a null image, so one assertion covers both.
        const QImage image(QString::fromStdString((folder.path / (std::string(name) + ".png")).string()));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.width(), 328) << name;
        EXPECT_GT(image.height(), 28) << name;
    }
    const auto missing = folder.path / "missing";
    renderAwaySnapshots(missing);
    EXPECT_FALSE(std::filesystem::exists(missing));
}
