// What the frame looks like in pixels at 2880 x 1800 (a scale of two).
#include "tests/kit/demo/paint/PaintFixture.hpp"

namespace vel::testing {
namespace {

class FramePixels : public PaintFixture {
public:
    // The Writer window's frame and its text area, in points.
    QRectF writer() const {
        const auto F = desk->snapshot().windows[0];
        return {F.x, F.y, F.width, F.height};
    }
    // The same insets that the geometry tests use for the text: 34 at the sides, 94 above and 20
    // below.
    QRectF textArea() const {
        const auto F = writer();
        return {F.left() + 34, F.top() + 94, F.width() - 68, F.height() - 114};
    }
};

TEST_F(FramePixels, lowBrightnessDimsEveryPixelTheSame) {
    // A second desktop beside the fixture's own. It reads the same clock variable and shows the
    // same menu-bar time, so brightness is the only thing meant to differ between the two frames.
    DemoDesktop dimmed;
    dimmed.now = [this] { return clock; };
    dimmed.clock = desk->clock;
    // Sixteen presses are enough to reach the lowest brightness, 0.1, which the assertion below
    // confirms before any pixel is compared.
    for (int i = 0; i < 16; ++i) {
        dimmed.handle(InputEvent::Media{MediaKey::brightnessDown, true});
        dimmed.handle(InputEvent::Media{MediaKey::brightnessDown, false});
    }
    ASSERT_EQ(dimmed.snapshot().brightness, 0.1);
    clock += 10;  // the indicator is gone
    const auto bright = frame();
    QImage dark(2880, 1800, QImage::Format_ARGB32_Premultiplied);
    DemoPainter(dimmed).render(dark);

    int worst = 0;
    // Every third pixel in both directions is enough to find an area that was dimmed differently,
    // at a ninth of the work.
    for (int y = 0; y < bright.height(); y += 3) {
        const auto* b = reinterpret_cast<const QRgb*>(bright.constScanLine(y));
        const auto* d = reinterpret_cast<const QRgb*>(dark.constScanLine(y));
        for (int x = 0; x < bright.width(); x += 3) {
            // At the lowest brightness a channel keeps 0.505 of its value, so a lit 200 should
            // become 101. The distance is rounded up before it is compared: a dim value of 103
            // gives 2 and passes, 104 gives 3 and fails.
            const int pairs[3][2] = {{qRed(b[x]), qRed(d[x])}, {qGreen(b[x]), qGreen(d[x])}, {qBlue(b[x]), qBlue(d[x])}};
            for (const auto& [lit, dim] : pairs)
                worst = std::max(worst, static_cast<int>(std::ceil(std::abs(dim - lit * 0.505))));
        }
    }
    EXPECT_LE(worst, 2);
}

TEST_F(FramePixels, aToastFadesInWithinAFifthOfASecondAndOutAfterItsTime) {
    press({K::command}, K::c);
    const double raised = clock;
    RecordingCanvas measuring;
    const double tw = DemoPainter::textWidth(measuring, "⌘C  Copied", DemoDesktop::Weight::semibold, 18);
    // Inside the pill, left of its text, at mid-height.
    const QPointF inside((1440 - tw) / 2 - 12, 74);
    // Sets the clock to any age, also backwards; the frame depends on the time given and not on
    // the order of the calls.
    const auto at = [&](double age) {
        clock = raised + age;
        return pixel(frame(), 2 * inside.x(), 2 * inside.y());
    };
    // Ten seconds on, the toast is gone, so this is the bare colour at that point, against which
    // the other ages are judged.
    const auto background = at(10);
    // At age 0 the toast is still fully transparent, so the pixel must match exactly.
    EXPECT_TRUE(sameColour(at(0), background, 0)) << describe(at(0));
    // Grey 0.1 at 0.75 over what lies beneath.
    const auto pill = [&](int under) { return 0.1 * 255 * 0.75 + under * 0.25; };
    for (const double age : {0.15, 1.0, 1.8}) {
        const auto c = at(age);
        EXPECT_NEAR(c.red(), pill(background.red()), 2) << age;
        EXPECT_NEAR(c.blue(), pill(background.blue()), 2) << age;
    }
    const auto half = at(2.0);
    // At 2.0 seconds the pill is at half strength, so the colour lies midway between the pill and
    // the bare background.
    EXPECT_NEAR(half.blue(), (pill(background.blue()) + background.blue()) / 2, 2);
    EXPECT_TRUE(sameColour(at(2.2), background, 0));
}

TEST_F(FramePixels, theCaretIsSolidWhileTypingThenBlinks) {
    text("a");
    const double typed = clock;
    const auto T = textArea();
    RecordingCanvas measuring;
    const double advance = DemoPainter::textWidth(measuring, "a", DemoDesktop::Weight::regular, 26);
    // The caret's middle: two points wide from x + 1, 24.7 above the baseline to 6.5 below.
    const QPointF middle(T.left() + advance + 2, T.top() + 20);
    const auto caretAt = [&](double age) {
        clock = typed + age;
        return sameColour(pixel(frame(), 2 * middle.x(), 2 * middle.y()), rgb(0x2F6BFF), 3);
    };
    EXPECT_TRUE(caretAt(0));
    // 1.9 x 0.59 = 1.12 is odd, so blinking alone would hide the caret here; it shows because the
    // last key is less than 0.6 seconds old.
    EXPECT_TRUE(caretAt(0.59));
    EXPECT_FALSE(caretAt(0.7));   // 1.9 x 0.7 = 1.33: odd
    EXPECT_TRUE(caretAt(1.1));    // 2.09: even
    EXPECT_FALSE(caretAt(1.6));   // 3.04: odd

    // Only in the front window.
    clock = typed;
    // Back to age 0, when the caret is solid, so that the click which brings the other window to
    // the front is the only reason left for it to vanish.
    const auto tutorial = desk->snapshot().windows[1];
    moveTo(tutorial.x + 20, tutorial.y + 100);
    button(true);
    button(false);
    EXPECT_FALSE(caretAt(0));
}

TEST_F(FramePixels, selectingAllPaintsTheSelectionBehindTheText) {
    text("hello");
    press({K::command}, K::a);
    const auto T = textArea();
    const auto image = frame();
    // One point inside the area's top left corner: above the letters themselves, but within the
    // band behind the line.
    EXPECT_TRUE(sameColour(pixel(image, 2 * T.left() + 2, 2 * T.top() + 2), rgb(0xB3D7FF), 1))
        << describe(pixel(image, 2 * T.left() + 2, 2 * T.top() + 2));
    // Not past the text's own width.
    EXPECT_TRUE(sameColour(pixel(image, 2 * T.left() + 400, 2 * T.top() + 2), grey(1), 1));
}

TEST_F(FramePixels, windowButtonsAreColouredOnlyInTheFrontWindow) {
    const auto F = writer();
    // The button centres are 21 points apart, starting 20 from the window's left edge and 16 below
    // its top.
    const auto buttonsAt = [&](const QImage& image) {
        std::vector<QColor> out;
        for (int k = 0; k < 3; ++k) out.push_back(pixel(image, 2 * (F.left() + 20 + 21 * k), 2 * (F.top() + 16)));
        return out;
    };
    const auto active = buttonsAt(frame());
    EXPECT_TRUE(sameColour(active[0], rgb(0xFF5F57))) << describe(active[0]);
    EXPECT_TRUE(sameColour(active[1], rgb(0xFEBC2E))) << describe(active[1]);
    EXPECT_TRUE(sameColour(active[2], rgb(0x28C840))) << describe(active[2]);

    const auto tutorial = desk->snapshot().windows[1];
    moveTo(tutorial.x + 20, tutorial.y + 100);
    button(true);
    button(false);
    // Once another window is in front, all three buttons share one grey.
    for (const auto& c : buttonsAt(frame())) EXPECT_TRUE(sameColour(c, rgb(0xD3D3D6))) << describe(c);
}

TEST_F(FramePixels, layersAreKeptForOneSizeAndPaintedAgainForAnother) {
    QImage first(2880, 1800, QImage::Format_ARGB32_Premultiplied);
    DemoPainter(*desk).render(first);
    const auto keys = [&] {
        const auto& layers = desk->layerCache();
        // Qt gives an image a new cacheKey when its contents are replaced or changed, so equal
        // keys mean that the layer was not painted again.
        std::vector<qint64> out;
        for (const auto* slot : {&layers.wallpaper, &layers.desktopIcons, &layers.dock}) {
            // An ASSERT cannot be used in a lambda that returns a value. A missing layer is
            // reported here, and 0 is recorded so that the null pointer is not followed.
            EXPECT_TRUE(*slot);
            out.push_back(*slot ? std::static_pointer_cast<const LayerImage>((*slot)->image)->image.cacheKey() : 0);
        }
        return out;
    };
    const auto kept = keys();
    // Typing changes a window but none of the three layers, so the next frame of the same size
    // must reuse them.
    text("x");
    DemoPainter(*desk).render(first);
    EXPECT_EQ(keys(), kept);

    QImage other(1440, 900, QImage::Format_ARGB32_Premultiplied);
    DemoPainter(*desk).render(other);
    const auto repainted = keys();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(repainted[i], kept[i]) << i;
    const auto& layers = desk->layerCache();
    // The wallpaper layer is kept at half the canvas's width and height, the dock at full size.
    EXPECT_EQ(std::static_pointer_cast<const LayerImage>(layers.wallpaper->image)->image.size(), QSize(720, 450));
    EXPECT_EQ(std::static_pointer_cast<const LayerImage>(layers.dock->image)->image.size(), QSize(1440, 900));
}

TEST_F(FramePixels, aPortraitCanvasShowsTheLeftOfTheDockUnstretched) {
    // W = 900 at a scale of 4/3: the dock panel starts at 148 points.
    const auto image = frame(900, 1200);
    // The scale comes from the height, 1200 / 900, so only 900 / (4/3) = 675 points of the width
    // are visible. The dock, laid out for 900, runs from 148 to 752 and is cut off on the right
    // instead of being squeezed.
    const double scale = 4.0 / 3;
    // Below the glyphs, near the icons' bottom edge.
    const auto writerIcon = pixel(image, (148 + 12 + 27) * scale, (828 + 50) * scale);
    const auto weatherIcon = pixel(image, (148 + 12 + 64 + 27) * scale, (828 + 50) * scale);
    // The two icons are told apart by colour, blue against red. A squeezed or shifted dock would
    // put something else at these points.
    EXPECT_GT(writerIcon.blue(), writerIcon.red() + 100) << describe(writerIcon);
    EXPECT_GT(weatherIcon.red(), weatherIcon.blue() + 100) << describe(weatherIcon);
}

TEST_F(FramePixels, launcherIconsAreTransparentOutsideTheirShape) {
    EXPECT_FALSE(DemoPainter::launcherIcon("velmora.demo.unknown", 128));
    EXPECT_FALSE(DemoPainter::launcherIcon("velmora.demo.code", 128));  // not outside code mode
    // A size of zero gives no icon, even for a known name.
    EXPECT_FALSE(DemoPainter::launcherIcon("velmora.demo.writer", 0));
    const auto icon = DemoPainter::launcherIcon("velmora.demo.writer", 128);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSize(128, 128));
    constexpr std::pair<int, int> corners[] = {{0, 0}, {127, 0}, {0, 127}, {127, 127}};
    for (const auto& [x, y] : corners)
        EXPECT_EQ(qAlpha(icon->pixel(x, y)), 0) << x << "," << y;
    // The gradient runs from light at the top to deep at the bottom.
    const auto upper = pixel(*icon, 30, 30), lower = pixel(*icon, 30, 100);
    EXPECT_EQ(upper.alpha(), 255);
    EXPECT_EQ(lower.alpha(), 255);
    EXPECT_GT(upper.green(), lower.green() + 40) << describe(upper) << describe(lower);
    EXPECT_GT(lower.blue(), 200);

    // launcherIcon is static and is given no desktop, yet its answer follows the mode: each mode
    // knows its own apps and refuses the other's.
    setCodeMode(true);
    EXPECT_TRUE(DemoPainter::launcherIcon("velmora.demo.code", 64));
    EXPECT_FALSE(DemoPainter::launcherIcon("velmora.demo.writer", 64));
}

}  // namespace
}  // namespace vel::testing
