// Where the frame puts things, read from a recording canvas at W = 1440 and
// a scale of one.
#include "tests/kit/demo/paint/PaintFixture.hpp"

#include <QFontMetricsF>

namespace vel::testing {
namespace {

using Kind = RecordedOp::Kind;

class FrameGeometry : public PaintFixture {};

TEST_F(FrameGeometry, menuTitlesRunFromTheLeftAndTheClockEndsEighteenFromTheRight) {
    const auto ops = record();
    const std::vector<QString> titles{"Writer", "File", "Edit", "Format", "View", "Window", "Help"};
    // Each title starts where the one before it ended plus a gap of 21. The widths come from the
    // recording, so the check holds for whatever font is installed.
    double x = 22;
    for (const auto& title : titles) {
        // textOp returns a pointer into ops, which is why the recording is kept in a variable for
        // the whole test.
        const auto* op = textOp(ops, title);
        ASSERT_NE(op, nullptr) << title.toStdString();
        EXPECT_NEAR(op->at.x(), x, 1e-9) << title.toStdString();
        EXPECT_EQ(op->at.y(), 18.5);
        EXPECT_EQ(op->font.bold(), title == "Writer");
        EXPECT_NEAR(op->font.pointSizeF(), 13.5, 1e-9);
        ASSERT_TRUE(op->shadow);
        EXPECT_EQ(op->shadow->offset, QPointF(0, 0.5));
        EXPECT_GT(op->width, 10);
        x += op->width + 21;
    }
    const auto* clock = textOp(ops, "Mon 1 Jan  9:41 AM");
    ASSERT_NE(clock, nullptr);
    EXPECT_NEAR(clock->at.x() + clock->width, 1440 - 18, 1e-9);

    // The status icons hang off the clock's left edge X.
    const double X = clock->at.x();
    const auto strokes = opsOf(ops, Kind::stroke);
    // Looks for a stroke by its bounds and its line width together, since several icons lie close
    // to each other.
    const auto stroked = [&](const QRectF& r, double width) {
        return std::any_of(strokes.begin(), strokes.end(),
                           [&](const RecordedOp& op) { return sameRect(op.bounds, r, 1e-6) && near(op.lineWidth, width); });
    };
    EXPECT_TRUE(stroked({X - 37, 7, 17, 6.5}, 1.3));             // control centre, upper pill
    EXPECT_TRUE(stroked({X - 37, 14, 17, 6.5}, 1.3));            // lower pill
    EXPECT_TRUE(stroked({X - 57 - 13, 7, 9.5, 9.5}, 1.6));       // search lens
    EXPECT_TRUE(stroked({X - 57 - 35 - 61, 7.5, 23, 11.5}, 1.1));  // battery body
    EXPECT_EQ(fillsAt(ops, {X - 57 - 35 - 9.5, 18, 3, 3}).size(), 1u);  // wireless dot
    // The battery's body less 2 points on each side leaves 19 by 7.5, and the charge covers 0.82
    // of that width: 15.58.
    EXPECT_EQ(fillsAt(ops, {X - 57 - 35 - 61 + 2, 9.5, 15.58, 7.5}).size(), 1u);  // charge
}

TEST_F(FrameGeometry, theIndicatorIsOnePanelAtTheTopRightFadingAfterItsTime) {
    media(MediaKey::volumeUp);
    const double raised = clock;
    clock = raised + 1.6;
    const auto ops = record();
    const auto layers = opsOf(ops, Kind::beginLayer);
    // The whole indicator is painted through a single layer, so one opacity fades the panel, its
    // title and its bar together. The count is asserted because the next line indexes into the
    // result.
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_NEAR(layers[0].opacity, 0.5, 1e-9);
    // The panel ends at 1128 + 300 = 1428, 12 points from the right edge.
    const auto panel = fillsAt(ops, {1128, 34, 300, 62});
    ASSERT_EQ(panel.size(), 1u);
    ASSERT_TRUE(panel[0].shadow);
    EXPECT_EQ(panel[0].shadow->offset, QPointF(0, 8));
    EXPECT_EQ(panel[0].shadow->blur, 24);
    const auto* title = textOp(ops, "Sound");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->at, QPointF(1146, 57));
    // The level bar: track, then the fill at 0.5625 of its width.
    EXPECT_EQ(fillsAt(ops, {1176, 72.5, 234, 7}).size(), 1u);
    EXPECT_EQ(fillsAt(ops, {1176, 72.5, 234 * 0.5625, 7}).size(), 1u);

    // Just past 1.8 seconds no layer may be left at all, not even one with an opacity of zero.
    clock = raised + 1.8001;
    EXPECT_TRUE(opsOf(record(), Kind::beginLayer).empty());
}

TEST_F(FrameGeometry, theToastIsAPillCentredUnderTheMenuBar) {
    press({K::command}, K::c);
    // One second in, the toast is past its fade-in and not yet fading out, so its colour can be
    // compared directly.
    clock += 1;
    const auto ops = record();
    const auto* text = textOp(ops, "⌘C  Copied");
    ASSERT_NE(text, nullptr);
    const double tw = text->width;
    // The pill is the text plus 24 on either side, centred. A text 100 wide gives x = 670 - 24 =
    // 646 and a pill from 646 to 794, whose middle is 720.
    const double x = (1440 - tw) / 2 - 24;
    EXPECT_NEAR(text->at.x(), x + 24, 1e-9);
    EXPECT_EQ(text->at.y(), 80.5);
    const auto pill = fillsAt(ops, {x, 52, tw + 48, 44}, 1e-9);
    ASSERT_EQ(pill.size(), 1u);
    EXPECT_TRUE(sameColour(pill[0].colour, grey(0.1, 0.75), 1));
}

// The caret's rectangle, the one fill in its colour.
std::optional<QRectF> caretOf(const std::vector<RecordedOp>& ops) {
    const auto carets = opsOf(ops, Kind::fill, [](const RecordedOp& op) { return op.colour == rgb(0x2F6BFF); });
    // No caret and more than one caret both give nothing, so the callers' ASSERT_TRUE also catches
    // a caret painted twice.
    if (carets.size() != 1) return std::nullopt;
    return carets[0].bounds;
}

TEST_F(FrameGeometry, theCaretSitsAtTheEndOfTheTextOnItsLastLine) {
    const auto F = state().windows[0];
    // The text area: 34 in from either side of the window, 94 from its top and 20 from its bottom.
    const QRectF T(F.x + 34, F.y + 94, F.width - 68, F.height - 114);
    text("a");
    const auto ops = record();
    // Everything of the text is clipped to its area.
    const auto* typed = textOp(ops, QString("a") + QChar(0x200B));
    // A painted line ends in a zero-width space, and textOp compares whole strings, so the
    // expected text must carry it too.
    ASSERT_NE(typed, nullptr);
    ASSERT_TRUE(typed->clip);
    EXPECT_TRUE(sameRect(*typed->clip, T));
    EXPECT_EQ(typed->at.x(), T.left());

    // Measures with the painter's own font on the same kind of text device as the recording; other
    // metrics would not agree to a millionth of a point.
    RecordingCanvas measuring;
    const QFontMetricsF metrics(DemoPainter::font(measuring, DemoDesktop::Weight::regular, 26), measuring.textDevice());
    const auto first = caretOf(ops);
    ASSERT_TRUE(first);
    // The caret stands one point after the text's advance. It reaches from 24.7 above the baseline
    // to 31.2 - 24.7 = 6.5 below it.
    EXPECT_NEAR(first->x(), T.left() + metrics.horizontalAdvance("a") + 1, 1e-6);
    EXPECT_NEAR(first->y(), T.top() + metrics.ascent() - 24.7, 1e-6);
    EXPECT_NEAR(first->width(), 2, 1e-9);
    EXPECT_NEAR(first->height(), 31.2, 1e-9);
    EXPECT_NEAR(typed->at.y(), T.top() + metrics.ascent(), 1e-6);

    // A line break alone makes a new line: the caret starts it, one line and
    // the spacing of 7 further down.
    text("\n");
    const auto second = caretOf(record());
    ASSERT_TRUE(second);
    EXPECT_NEAR(second->x(), T.left() + 1, 1e-6);
    EXPECT_NEAR(second->y() - first->y(), metrics.ascent() + metrics.descent() + metrics.leading() + 7, 1e-6);
}

TEST_F(FrameGeometry, aLongTextScrollsSoItsLastLineStaysAtTheBottom) {
    const auto F = state().windows[0];
    const QRectF T(F.x + 34, F.y + 94, F.width - 68, F.height - 114);
    std::string lines;
    for (int i = 0; i < 30; ++i) lines += "line " + std::to_string(i) + "\n";
    text(lines + "last");
    const auto ops = record();
    const auto caret = caretOf(ops);
    ASSERT_TRUE(caret);
    // The caret's lower end must fall within the last 20 points of the area, with one point of
    // overhang allowed. Together the two bounds fail both for a text that does not scroll and for
    // one that scrolls too far.
    EXPECT_LT(caret->bottom(), T.bottom() + 1);
    EXPECT_GT(caret->bottom(), T.bottom() - 20);
    const auto* last = textOp(ops, QString("last") + QChar(0x200B));
    ASSERT_NE(last, nullptr);
    // The last line and the caret keep the distance of an unscrolled line, so both were moved by
    // the same amount.
    EXPECT_NEAR(last->at.y(), caret->top() + 24.7, 1e-6);
}

TEST_F(FrameGeometry, theDockAndItsDotsSitWhereTheGeometryPutsThem) {
    for (const bool code : {false, true}) {
        SCOPED_TRACE(code ? "code mode" : "ordinary");
        rebuildPainted(code);
        const auto ops = record([&](Canvas& c) { DemoPainter(*desk).drawDock(c, 1440); });
        // The panel is centred, (1440 - 604) / 2 = 418, and its contents start 12 further in, at
        // 430.
        EXPECT_EQ(fillsAt(ops, {418, 820, 604, 72}).size(), 2u);  // the panel and its sheen
        // Icons are 54 wide with a gap of 10, hence the step of 64. The seventh ends at 430 + 6 x
        // 64 + 54 = 868, and the divider follows 12 later at 880.
        for (int i = 0; i < 7; ++i) EXPECT_EQ(fillsAt(ops, {430.0 + 64 * i, 828, 54, 54}).size(), 3u) << i;
        EXPECT_EQ(fillsAt(ops, {880, 832, 1, 46}).size(), 1u);
        EXPECT_EQ(fillsAt(ops, {892, 828, 54, 54}).size(), 3u);
        // The trash's lid spans 0.72 of its square.
        EXPECT_EQ(fillsAt(ops, {956 + 0.14 * 54, 828 + 0.16 * 54 - 3, 0.72 * 54, 6}).size(), 1u);

        const auto dots = record([&](Canvas& c) { DemoPainter(*desk).drawDockDots(c, 1440); });
        const auto fills = opsOf(dots, Kind::fill);
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_TRUE(sameRect(fills[0].bounds, {430 + 25, 887, 4, 4}));
        // A dot of 4 is centred under its icon: 27 - 2 = 25 from the icon's left edge. The first
        // dot belongs to the first icon; the second depends on the mode, the seventh icon in code
        // mode (x = 839) and the fourth otherwise (x = 647).
        EXPECT_TRUE(sameRect(fills[1].bounds, {430 + 64.0 * (code ? 6 : 3) + 25, 887, 4, 4}));
    }
}

TEST_F(FrameGeometry, iconInkIsSevenHundredthsOfTheIconAndTheGearIsDarkWithoutShadow) {
    const auto ink = [](int glyph) {
        // Strokes of one point or less are left out, so only the glyph's own lines are measured.
        return opsOf(record([&](Canvas& c) { DemoPainter::drawAppIcon(c, rgb(0x6CC6FF), rgb(0x2F6BFF), glyph, {0, 0, 54, 54}); }),
                     Kind::stroke, [](const RecordedOp& op) { return op.lineWidth > 1; });
    };
    const auto sun = ink(1);
    ASSERT_EQ(sun.size(), 8u);
    for (const auto& ray : sun) {
        // 0.07 x 54 = 3.78.
        EXPECT_NEAR(ray.lineWidth, 3.78, 1e-9);
        EXPECT_EQ(ray.cap, Qt::RoundCap);
        EXPECT_TRUE(sameColour(ray.colour, grey(1, 0.96), 1));
        ASSERT_TRUE(ray.shadow);
        EXPECT_EQ(ray.shadow->blur, 2);
    }
    const auto gear = ink(5);
    ASSERT_FALSE(gear.empty());
    for (const auto& stroke : gear) {
        EXPECT_TRUE(sameColour(stroke.colour, grey(0.32, 0.95), 1));
        EXPECT_FALSE(stroke.shadow);
    }
}

TEST_F(FrameGeometry, aGlyphNumberOutsideTheTableDrawsTheDownloadGlyph) {
    const auto strokes = [](int glyph) {
        std::vector<QPainterPath> out;
        for (const auto& op : opsOf(record([&](Canvas& c) { DemoPainter::drawAppIcon(c, Qt::white, Qt::gray, glyph, {0, 0, 54, 54}); }),
                                    Kind::stroke))
            out.push_back(op.path);
        return out;
    };
    const auto download = strokes(7);
    ASSERT_EQ(download.size(), 4u);  // the outline, shaft, head and tray
    EXPECT_EQ(strokes(9), download);
    EXPECT_EQ(strokes(-1), download);
    // Without a glyph that differs, the comparisons above would also pass if every number drew the
    // same picture.
    EXPECT_NE(strokes(6), download);
}

TEST_F(FrameGeometry, lockedShowsOnlyTheWallpaperAndTheLockScreen) {
    lock();
    const auto ops = record();
    EXPECT_EQ(textOp(ops, "Writer"), nullptr);
    EXPECT_EQ(opsOf(ops, Kind::image).size(), 1u);  // the wallpaper; no icons or dock
    const auto p = state().pointer;
    // The pointer is searched for at its own position and size, about 18.2 by 29.3 points, and
    // must be missing.
    EXPECT_TRUE(fillsAt(ops, {p.x, p.y, 15.8 * 1.15, 25.5 * 1.15}, 1e-6).empty());
    EXPECT_TRUE(opsOf(ops, Kind::beginLayer).empty());
}

}  // namespace
}  // namespace vel::testing
