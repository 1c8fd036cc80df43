// The scenes of the ordinary desktop: lock screen, desktop icons, gallery,
// pictures and the Writer toolbar.
#include "kit/demo/paint/LockClock.hpp"
#include "tests/kit/demo/paint/PaintFixture.hpp"

#include <limits>

namespace vel::testing {
namespace {

using Kind = RecordedOp::Kind;

// Words before the time become the date, joined by single spaces, and whatever follows the time is
// dropped: "Mon  1   Jan  10:30 PM" gives "Mon 1 Jan" and "10:30". Without a colon the whole text
// is the date and the time falls back to 9:41. Of two words with colons the first wins, so "c:d"
// disappears.
TEST(LockClockText, theTimeIsTheFirstWordWithAColon) {
    const std::vector<std::pair<std::string, LockClock>> cases{
        {"Tue 9 Jun 9:41", {"Tue 9 Jun", "9:41"}},
        {"Mon  1   Jan  10:30 PM", {"Mon 1 Jan", "10:30"}},
        {"Tuesday", {"Tuesday", "9:41"}},
        {"Tue 9 Jun", {"Tue 9 Jun", "9:41"}},
        {" 9:41 ", {"", "9:41"}},
        {"12:00", {"", "12:00"}},
        {"", {"", "9:41"}},
        {"a:b c:d", {"", "a:b"}},
    };
    for (const auto& [clock, expected] : cases) EXPECT_EQ(splitLockClock(clock), expected) << clock;
}

// Checks single scenes as lists of recorded drawing operations, so texts, positions and colours
// can be compared without rendering any pixels.
class Scenes : public PaintFixture {
public:
    // The painter is built anew inside each recording, so it sees what a test has just changed on
    // the desk and carries nothing over from an earlier scene.
    std::vector<RecordedOp> scene(const std::function<void(DemoPainter&, Canvas&)>& paint) {
        return record([&](Canvas& c) {
            DemoPainter painter(*desk);
            paint(painter, c);
        });
    }
    // Comparing the whole list catches an extra text, a missing one and a changed drawing order
    // alike.
    std::vector<QString> texts(const std::vector<RecordedOp>& ops) {
        std::vector<QString> out;
        for (const auto& op : opsOf(ops, Kind::text)) out.push_back(op.text);
        return out;
    }
};

TEST_F(Scenes, theLockScreenShowsTheOwnersClockNameAndHint) {
    // The AM must vanish, and date and time must come out as two texts. The avatar's initial is
    // the name's first character in upper case, é to É, which a conversion limited to ASCII would
    // leave alone.
    desk->clock = "Tue 9 Jun  9:41 AM";
    desk->macName = "émile's Mac";
    const auto ops = scene([](DemoPainter& p, Canvas& c) { p.drawLockScreen(c, 1440); });
    EXPECT_EQ(texts(ops), (std::vector<QString>{"Tue 9 Jun", "9:41", "É", "émile's Mac", "Enter Password",
                                                "Demo: press any key to unlock"}));
    const auto* time = textOp(ops, "9:41");
    ASSERT_NE(time, nullptr);
    // A text is recorded by its left edge, so its centre is x plus half its width; 720 is the
    // middle of the 1440 wide screen.
    EXPECT_NEAR(time->at.x() + time->width / 2, 720, 1e-9);
    EXPECT_EQ(time->at.y(), 300);
    EXPECT_NEAR(time->font.pointSizeF(), 150, 1e-9);
    const auto* initial = textOp(ops, "É");
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial->at.y(), 662);

    // An empty name removes two texts, the initial and the name itself. An empty hint removes one,
    // and the password prompt stays.
    desk->macName = "";
    desk->lockHint = "";
    EXPECT_EQ(texts(scene([](DemoPainter& p, Canvas& c) { p.drawLockScreen(c, 1440); })),
              (std::vector<QString>{"Tue 9 Jun", "9:41", "Enter Password"}));
}

TEST_F(Scenes, desktopIconsAppearOnlyWhereTheWindowsLeaveRoom) {
    const auto icons = [&](double width) {
        return scene([&](DemoPainter& p, Canvas& c) { p.drawDesktopIcons(c, width); });
    };
    const auto wide = icons(1440);
    EXPECT_EQ(texts(wide), (std::vector<QString>{"Projects", "Lake.jpg", "Ideas.txt"}));
    // The names are centred under their icons: a square that starts at x 1342 and is 64 wide has
    // its middle at 1374, which is 1440 - 66.
    for (const auto& op : opsOf(wide, Kind::text)) EXPECT_NEAR(op.at.x() + op.width / 2, 1440 - 66, 1e-9);
    // The folder's front panel lies in the icon square at x 1342.
    const auto* name = textOp(wide, "Projects");
    ASSERT_NE(name, nullptr);
    // The icon starts at y 50 and is 64 high, and its name is placed 17 below that, at 131.
    EXPECT_EQ(name->at.y(), 50 + 64 + 17);
    // The limit of 114 is the bottom of the first icon (50 + 64), so fills of the icons further
    // down, which share the same left edge, are not counted.
    EXPECT_EQ(opsOf(wide, Kind::fill, [](const RecordedOp& op) { return near(op.bounds.left(), 1344) && op.bounds.top() < 114; })
                  .size(),
              2u);

    // Nothing at all may be recorded here, not merely no names. The last two widths enclose the
    // switching point to within a tenth: at 1377.1 no icon is drawn, at 1377.2 they appear.
    EXPECT_TRUE(icons(1366).empty());
    EXPECT_TRUE(icons(900).empty());
    EXPECT_TRUE(icons(1377.1).empty());
    EXPECT_FALSE(icons(1377.2).empty());
}

TEST_F(Scenes, theGalleryFillsDesktopTwoWithTwelvePicturesInReadingOrder) {
    const auto ops = scene([](DemoPainter& p, Canvas& c) { p.drawGallery(c, 1440); });
    // The panel is centred on the screen: 144 + 1152 / 2 = 720.
    EXPECT_EQ(fillsAt(ops, {144, 76, 1152, 640}).size(), 1u);
    const auto titles = opsOf(ops, Kind::text, [](const RecordedOp& op) { return op.text == "Library" && op.font.bold(); });
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].at, QPointF(366, 110));

    // Each picture clips to its cell and begins with its palette's sky.
    const auto cells = opsOf(ops, Kind::clip, [](const RecordedOp& op) { return near(op.bounds.width(), 225.5); });
    ASSERT_EQ(cells.size(), 12u);
    const unsigned skies[] = {0x3B7BE0, 0x7FC9FF, 0xFF9E6B, 0x1E2A5A, 0x9ED8F0, 0xFF7A9C,
                              0x4FB3E8, 0xF5B26B, 0x6A8DFF, 0x2FC6D6, 0xB89CFF, 0x5AC8FA};
    const auto gradients = opsOf(ops, Kind::gradient);
    // Exactly one gradient for each cell is what lets the loop pair clip i with gradient i.
    ASSERT_EQ(gradients.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        // Cells are 4 apart both ways: 225.5 + 4 gives the column step and 182 + 4 the row step.
        // Picture 5 is in column 1 of row 1, at x 366 + 229.5 = 595.5 and y 148 + 186 = 334.
        EXPECT_TRUE(sameRect(cells[i].bounds, {366 + (i % 4) * 229.5, 148.0 + (i / 4) * 186, 225.5, 182})) << i;
        EXPECT_EQ(gradients[i].brush.gradient()->stops().front().second, rgb(skies[i])) << i;
    }
}

TEST_F(Scenes, pictureThirteenTakesTheSecondPaletteWithItsSunInTheMiddle) {
    // There are twelve palettes and picture numbers wrap around them: 13 % 12 = 1, so the sky is
    // the same 0x7FC9FF as that of picture 1 in the gallery.
    const auto ops = record([](Canvas& c) { DemoPainter::drawPhoto(c, 13, {0, 0, 200, 100}); });
    const auto gradients = opsOf(ops, Kind::gradient);
    ASSERT_EQ(gradients.size(), 1u);
    EXPECT_EQ(gradients[0].brush.gradient()->stops().front().second, rgb(0x7FC9FF));
    const auto fills = opsOf(ops, Kind::fill);
    ASSERT_EQ(fills.size(), 3u);  // the sun and two hills
    // The sun's centre is at x 92 + 8 = 100, half of the picture's width of 200.
    EXPECT_TRUE(sameRect(fills[0].bounds, {92, 34, 16, 16}));
    // The far hill rises with k = 0.32: its first control point is 32 above its base at 55.
    const auto& hill = fills[1].path;
    // Element 0 is the starting point, and a cubic curve takes the next three, its first control
    // point leading. The assertion keeps the reads below from running past the end of the path.
    ASSERT_GE(hill.elementCount(), 4);
    EXPECT_EQ(hill.elementAt(1).type, QPainterPath::CurveToElement);
    EXPECT_NEAR(hill.elementAt(1).y, 55 - 32, 1e-9);
    EXPECT_EQ(fills[2].colour, rgb(0x2F6B3D));
}

TEST_F(Scenes, theToolbarsControlsEndFiveHundredSixtyIn) {
    // The band starts away from the origin, so a control placed from 0 instead of from the band's
    // left edge would show. The clip leaves 12 free on either side: 100 + 12 = 112 and 800 - 24 =
    // 776.
    const QRectF band(100, 200, 800, 40);
    const auto ops = record([&](Canvas& c) { DemoPainter::drawWriterToolbar(c, band); });
    const auto clips = opsOf(ops, Kind::clip);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_TRUE(sameRect(clips[0].bounds, {112, 200, 776, 40}));
    // Starting from 0 makes the check fail if no fill was recorded; the expected edge is 100 + 560
    // = 660.
    double right = 0;
    for (const auto& op : opsOf(ops, Kind::fill)) right = std::max(right, op.bounds.right());
    EXPECT_NEAR(right, band.left() + 560, 1e-9);
    for (const auto& label : {"Body", "SF Pro", "Regular", "26", "B", "I", "U"}) EXPECT_NE(textOp(ops, label), nullptr) << label;
    EXPECT_TRUE(textOp(ops, "B")->font.bold());
    EXPECT_FALSE(textOp(ops, "I")->font.bold());
}

// Checks whole rendered frames. Positions are doubled when a pixel is read, because a frame has
// two pixels to each unit of layout.
class ScenePixels : public PaintFixture {};

TEST_F(ScenePixels, theLockScreenHasNoMenuBarDockOrPointerAndAGradientAvatar) {
    moveTo(1000, 850);  // over where the dock would be
    // This frame must be taken before locking. It proves that the spots tested below once showed
    // something other than wallpaper, without which the comparison could pass on places that were
    // bare all along.
    const auto open = frame();
    lock();
    const auto locked = frame();
    // The avatar runs from light at its top left to deep at its bottom right.
    const auto upperLeft = pixel(locked, 2 * (720 - 20), 2 * 630), lowerRight = pixel(locked, 2 * (720 + 20), 2 * 670);
    // The samples lie 20 units up and left, and 20 units down and right, of (720, 650). Red falls
    // along that diagonal while blue stays high.
    EXPECT_GT(upperLeft.red(), lowerRight.red() + 30) << describe(upperLeft) << describe(lowerRight);
    EXPECT_GT(lowerRight.blue(), 200);
    // Where the dock, the menu bar's title and the pointer were there is only
    // the wallpaper under black at 0.28.
    const auto& wallpaper = std::static_pointer_cast<const LayerImage>(desk->layerCache().wallpaper->image)->full;
    constexpr std::pair<double, double> spots[] = {{460, 855}, {30, 12}, {1003, 860}};
    for (const auto& [x, y] : spots) {
        const auto under = pixel(wallpaper, 2 * x, 2 * y), now = pixel(locked, 2 * x, 2 * y);
        // Black at 0.28 leaves 1 - 0.28 = 0.72 of each channel, so 200 becomes 144. The tolerance
        // of 2 absorbs rounding to whole colour values.
        EXPECT_TRUE(sameColour(now, QColor::fromRgbF(under.redF() * 0.72f, under.greenF() * 0.72f, under.blueF() * 0.72f), 2))
            << x << "," << y << ": " << describe(now) << " over " << describe(under);
        EXPECT_NE(pixel(open, 2 * x, 2 * y), under) << x << "," << y;  // something stood there before
    }
}

TEST_F(ScenePixels, theGalleryShowsItsPicturesAlsoMidSlide) {
    press({K::control}, K::rightArrow);
    // The slide is timed from the key press, so both later frames are set relative to this moment.
    const double switched = clock;
    // The first picture's sky, just below its top edge and left of its sun.
    const QPointF sky(366 + 20, 148 + 4);
    // A full second later the slide is over and the gallery stands at its final place.
    clock = switched + 1;
    EXPECT_TRUE(sameColour(pixel(frame(), 2 * sky.x(), 2 * sky.y()), rgb(0x3B7BE0), 6));

    // Halfway through, the gallery has come in by (1 - 0.5)^3 of the width less.
    clock = switched + 0.21;
    // The remaining distance is 0.5 cubed, 0.125 of 1440, or 180, so the same patch of sky is now
    // looked for at x 386 + 180 = 566. Turning the clock back from the earlier frame works because
    // the position follows from the time alone.
    const double offset = 0.125 * 1440;
    EXPECT_TRUE(sameColour(pixel(frame(), 2 * (sky.x() + offset), 2 * sky.y()), rgb(0x3B7BE0), 6));
}

}  // namespace
}  // namespace vel::testing

namespace vel::testing {
namespace {

// No text, name or time makes a painter fail: every scene paints with odd
// input, on both canvases.
TEST_F(ScenePixels, anyTextNameOrTimePaints) {
    // The explicit length of 5 keeps the text that starts with a zero byte; built from the literal
    // alone, it would be empty.
    const std::vector<std::string> texts{
        std::string(3000, 'w'),  // one word wider than any window
        "tab\there\r\nbidi \u202Eevil\u202C, emoji 👩🏽‍💻 and combining e\u0301",
        std::string("\0zero", 5),
        "}}}}\n\n\n{",
    };
    // NaN deserves its own entry because every ordering comparison with it is false, so it can
    // pass through range checks that stop the other values.
    const std::vector<double> times{0, -5, 1e300, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity()};
    // The loop states no expectations of its own: a crash or an exception is what makes it fail.
    for (const bool code : {false, true}) {
        rebuildPainted(code);
        // A lone combining accent gives the avatar no base letter to show. In the clock text
        // below, the first word with a colon is "::", so that becomes the time and the date is
        // empty.
        desk->macName = "\u0301";
        desk->clock = "::  :";
        media(MediaKey::volumeUp);
        press({K::command}, K::c);
        desk->openApp("velmora.demo.terminal");
        press({K::control}, K::rightArrow);
        press({K::control}, K::leftArrow);
        for (const auto& t : texts) {
            text(t);
            for (const double time : times) {
                clock = time;
                record();
                // Recording before and after the flip paints both desktops at each time. Five
                // times are an odd number of flips, so the next text is typed on the other
                // desktop.
                desk->screen = 1 - desk->screen;
                record();
            }
        }
        frame(300, 200);
        lock();
        record();
        frame(300, 200);
        // Here the desk has no clock text at all, unlike the odd text set above, and the lock
        // screen must still paint.
        desk->clock.reset();
        record();
    }
}

}  // namespace
}  // namespace vel::testing
