/*
 * Tests the way from an icon name to a picture: findIconFile picks a file from the icon themes,
 * and renderIconPNG turns a file into a square PNG. IconFolders adds a hicolor theme to the
 * temporary installation, and the tests put small one-coloured pictures into it. The lookup tests
 * compare paths, while the rendering test decodes the bytes and looks at single pixels.
 */
#include "platform/apps/IconLookup.hpp"
#include "platform/apps/IconRendering.hpp"
#include "tests/platform/apps/AppFolders.hpp"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <thread>

namespace vel {
namespace {

using testing::AppFolders;

// Writes PNG data whatever the file's extension is, so the legacy.xpm below holds a PNG; the
// lookup test compares just its path.
void writePNG(const std::filesystem::path& file, int width, int height, QColor colour) {
    std::filesystem::create_directories(file.parent_path());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

const char* blueSVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#0000ff"/></svg>)";

// hicolor with 48, 256 and scalable folders under the system data folder.
struct IconFolders : AppFolders {
    // system() is usable in this initialiser because the AppFolders base is constructed before the
    // members.
    std::filesystem::path hicolor = system() / "icons/hicolor";
    IconFolders() {
        write(hicolor / "index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,256x256/apps,scalable/apps\n\n"
              "[48x48/apps]\nSize=48\nType=Threshold\n\n[256x256/apps]\nSize=256\nType=Fixed\n\n"
              "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    }
};

TEST(IconLookup, TakesTheNearestSizeNotSmallerThenScalableThenLargest) {
    IconFolders f;
    writePNG(f.hicolor / "48x48/apps/editor.png", 48, 48, Qt::red);
    writePNG(f.hicolor / "256x256/apps/editor.png", 256, 256, Qt::red);
    AppFolders::write(f.hicolor / "scalable/apps/editor.svg", blueSVG);
    writePNG(f.hicolor / "48x48/apps/small.png", 48, 48, Qt::red);
    writePNG(f.system() / "pixmaps/legacy.xpm", 4, 4, Qt::red);
    writePNG(f.folder.path / "elsewhere/own.png", 4, 4, Qt::red);
    struct Case {
        std::string icon;
        int size;
        std::optional<std::filesystem::path> file;
    };
    // For editor at 180 the 48 is too small, so 256 is taken; at 48 the exact folder wins; at 300
    // no PNG is large enough, so the SVG is. `small` exists only at 48 and is taken although it is
    // smaller than 180. An extension in the name is dropped, an absolute path is used as it
    // stands, and a relative path with a folder finds nothing.
    const Case cases[] = {
        {"editor", 180, f.hicolor / "256x256/apps/editor.png"},
        {"editor", 48, f.hicolor / "48x48/apps/editor.png"},
        {"editor", 300, f.hicolor / "scalable/apps/editor.svg"},
        {"editor.png", 180, f.hicolor / "256x256/apps/editor.png"},
        {"small", 180, f.hicolor / "48x48/apps/small.png"},
        {"legacy", 180, f.system() / "pixmaps/legacy.xpm"},
        {(f.folder.path / "elsewhere/own.png").string(), 180, f.folder.path / "elsewhere/own.png"},
        {"elsewhere/own.png", 180, std::nullopt},
        {"missing", 180, std::nullopt},
        {"", 180, std::nullopt},
    };
    for (const auto& [icon, size, file] : cases) {
        EXPECT_EQ(findIconFile(icon, size, f.environment), file) << icon << " at " << size;
    }
}

TEST(IconLookup, TheSessionThemeComesFirstAndInheritsItsParents) {
    IconFolders f;
    // The theme lies in ~/.icons and its parent in the user's data folder, so the inheritance has
    // to work across two icon folders.
    const auto mine = f.environment.home / ".icons/Mine";
    AppFolders::write(mine / "index.theme", "[Icon Theme]\nInherits=Parent\nDirectories=64/apps\n[64/apps]\nSize=64\n");
    AppFolders::write(f.user() / "icons/Parent/index.theme", "[Icon Theme]\nDirectories=32/apps\n[32/apps]\nSize=32\n");
    writePNG(mine / "64/apps/editor.png", 64, 64, Qt::red);
    writePNG(f.user() / "icons/Parent/32/apps/viewer.png", 32, 32, Qt::red);
    writePNG(f.hicolor / "256x256/apps/editor.png", 256, 256, Qt::red);
    writePNG(f.hicolor / "256x256/apps/viewer.png", 256, 256, Qt::red);

    // No theme is set yet, so hicolor answers even though Mine already has an editor icon.
    EXPECT_EQ(findIconFile("editor", 180, f.environment), f.hicolor / "256x256/apps/editor.png");
    // Written between two lookups in the same environment, so the setting must be read again. The
    // spaces around the equals sign must not end up in the theme name.
    AppFolders::write(f.environment.configHome / "gtk-3.0/settings.ini",
                      "[Settings]\ngtk-theme-name=Adwaita\ngtk-icon-theme-name = Mine\n");
    EXPECT_EQ(sessionIconTheme(f.environment), "Mine");
    // The theme counts before the size: the 64 in Mine wins over the 256 in hicolor, which alone
    // is large enough for 180.
    EXPECT_EQ(findIconFile("editor", 180, f.environment), mine / "64/apps/editor.png");
    // Mine has no viewer icon, so its parent is asked next, and the 32 there still comes before
    // hicolor's 256.
    EXPECT_EQ(findIconFile("viewer", 180, f.environment), f.user() / "icons/Parent/32/apps/viewer.png");
}

// Returns nothing for absent bytes, for bytes without the PNG signature (eight bytes, the second
// of them `P`) and for data that Qt cannot decode.
std::optional<QImage> decodedPNG(const std::optional<Bytes>& png) {
    if (!png || png->size() < 8 || (*png)[1] != 'P') return std::nullopt;
    QImage image;
    if (!image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG")) return std::nullopt;
    return image;
}

TEST(IconRendering, DrawsPNGAndSVGIconsCentredOnATransparentSquareFromAWorker) {
    IconFolders f;
    const auto wide = f.folder.path / "wide.png";
    writePNG(wide, 40, 20, Qt::red);
    const auto svg = f.folder.path / "wide.svg";
    AppFolders::write(svg, blueSVG);
    const auto broken = f.folder.path / "broken.svg";
    AppFolders::write(broken, "<svg");

    // Written by the worker and read only after join(), so no lock is needed.
    std::optional<Bytes> fromPNG, fromSVG, fromBroken, fromMissing;
    std::thread worker([&] {
        fromPNG = renderIconPNG(wide, 180);
        fromSVG = renderIconPNG(svg, 180);
        fromBroken = renderIconPNG(broken, 180);
        fromMissing = renderIconPNG(f.folder.path / "none.png", 180);
    });
    worker.join();

    // Scaled to a width of 180, a 2:1 picture is 90 high and covers the rows from 45 to 134. Row
    // 90 is inside that band, and rows 10 and 170 are outside it.
    for (const auto& [png, colour] : {std::pair{&fromPNG, QColor(Qt::red)}, std::pair{&fromSVG, QColor(Qt::blue)}}) {
        const auto image = decodedPNG(*png);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(180, 180));
        EXPECT_TRUE(image->hasAlphaChannel());
        // A 2:1 picture fills the middle band: colour there, clear above.
        EXPECT_EQ(image->pixelColor(90, 90), colour);
        EXPECT_EQ(image->pixelColor(90, 10).alpha(), 0);
        EXPECT_EQ(image->pixelColor(90, 170).alpha(), 0);
    }
    // A file that cannot be parsed and one that does not exist both give an empty result, not a
    // blank picture.
    EXPECT_FALSE(fromBroken);
    EXPECT_FALSE(fromMissing);
}

}  // namespace
}  // namespace vel
