// Code mode's editor, terminal and preview screen.
#include "tests/kit/demo/paint/PaintFixture.hpp"

#include <map>

namespace vel::testing {
namespace {

using Kind = RecordedOp::Kind;

// Switches the desktop to code mode before every test. The helpers rely on the snapshot's order,
// the editor at windows[0] and the terminal at windows[1], and the tests keep using those indexes
// after openApp.
class CodeMode : public PaintFixture {
public:
    CodeMode() { rebuildPainted(true); }

    // What remains of the editor window without the 177 points on its left and the 82 at its top;
    // it reaches the window's right and bottom edges. The pixel test below adds the same two
    // offsets by hand.
    QRectF editorArea() const {
        const auto F = desk->snapshot().windows[0];
        return {F.x + 177, F.y + 82, F.width - 177, F.height - 82};
    }
    // The editor's painting alone.
    std::vector<RecordedOp> editor(bool front = true) {
        const auto F = desk->snapshot().windows[0];
        return record([&](Canvas& c) { DemoPainter(*desk).drawCodeEditor(c, F, front, clock); });
    }
    std::vector<RecordedOp> terminal(bool front = true) {
        const auto F = desk->snapshot().windows[1];
        return record([&](Canvas& c) { DemoPainter(*desk).drawTerminal(c, F, front, clock); });
    }
    // The code lines shown, by their line numbers: number -> (text, baseline).
    std::map<int, std::pair<QString, double>> rows(const std::vector<RecordedOp>& ops) {
        // Two passes: the first notes the height of every line number, the second pairs each code
        // text with the number found at its height. The map therefore holds only rows that were
        // painted, and a line scrolled out of view is simply missing.
        const auto E = editorArea();
        // Baselines to an eighth of a point, so that rounding cannot split a row.
        const auto row = [](double y) { return std::lround(y * 8); };
        std::map<long, int> numbers;
        // The filter also lets through texts further left than the editor's area, so toInt
        // decides: whatever does not parse as a whole number is left out.
        for (const auto& op : opsOf(ops, Kind::text, [&](const RecordedOp& op) { return op.at.x() < E.left() + 40; })) {
            bool ok = false;
            const int number = op.text.toInt(&ok);
            // A line number stands one point higher than its code, hence the + 1. With code at a
            // baseline of 100 the number is at 99, and both give the key 800.
            if (ok) numbers[row(op.at.y() + 1)] = number;
        }
        std::map<int, std::pair<QString, double>> out;
        // Code starts 54 points into the area, and the exact x keeps the line numbers out of this
        // pass.
        for (const auto& op : opsOf(ops, Kind::text, [&](const RecordedOp& op) { return near(op.at.x(), E.left() + 54); })) {
            const auto found = numbers.find(row(op.at.y()));
            if (found != numbers.end()) out[found->second] = {op.text, op.at.y()};
        }
        return out;
    }
};

TEST_F(CodeMode, typedLinesGoBetweenTheTitleAndTheClosingBraces) {
    press(K::returnKey);
    text("Text(\"Hi\")");
    const auto shown = rows(editor());
    // The tests look rows up with at(), which throws for a missing key, so the presence of the
    // last one needed is asserted first.
    ASSERT_TRUE(shown.count(13));
    EXPECT_EQ(shown.at(11).first.trimmed(), ".navigationTitle(\"Weather\")");
    // The twelve leading spaces were not typed: the new line gets its indentation from the editor.
    EXPECT_EQ(shown.at(12).first, "            Text(\"Hi\")");
    EXPECT_EQ(shown.at(13).first, "        }");
    EXPECT_EQ(shown.at(1).first, "import SwiftUI");
    // Rows are 25 apart from 26 below the area's top.
    EXPECT_NEAR(shown.at(1).second, editorArea().top() + 26, 1e-9);
    EXPECT_NEAR(shown.at(13).second - shown.at(12).second, 25, 1e-9);
}

TEST_F(CodeMode, aLongTextScrollsSoTwoRowsStayBelowTheCaretLine) {
    for (int i = 0; i < 60; ++i) {
        press(K::returnKey);
        text("x");
    }
    const auto ops = editor();
    const auto shown = rows(ops);
    // The caret starts on the title's line, 11, and each of the 60 Returns moves it down by one,
    // which makes 71.
    const int caretLine = 11 + 60;
    ASSERT_TRUE(shown.count(caretLine));
    const auto E = editorArea();
    EXPECT_FALSE(shown.count(1));
    for (const int below : {1, 2}) {
        ASSERT_TRUE(shown.count(caretLine + below)) << below;
        // A baseline alone could lie inside the area while the letters' lower parts are cut off,
        // so 6 points below it must fit as well.
        EXPECT_LT(shown.at(caretLine + below).second + 6, E.bottom());
    }
    // The caret line has its band and the caret.
    const double y = shown.at(caretLine).second;
    // The band is one row high, 25 points: 18 above the baseline and 7 below it.
    EXPECT_EQ(fillsAt(ops, {E.left(), y - 18, E.width(), 25}).size(), 1u);
    // The caret is found by its shape, 22 high from 17 above the baseline, so it cannot be taken
    // for the band.
    const auto carets = opsOf(ops, Kind::fill, [&](const RecordedOp& op) { return near(op.bounds.height(), 22) && near(op.bounds.top(), y - 17); });
    EXPECT_EQ(carets.size(), 1u);
}

TEST_F(CodeMode, selectingAllBandsEveryLineAndHidesTheCaret) {
    text("// hello");
    press({K::command}, K::a);
    const auto ops = editor();
    const auto shown = rows(ops);
    const auto bands = opsOf(ops, Kind::fill, [](const RecordedOp& op) { return op.colour == rgb(0x3F638B); });
    // One band for each visible row. Comparing with the rows shown, and not with a fixed number,
    // keeps the check independent of the window's height.
    EXPECT_EQ(bands.size(), shown.size());
    EXPECT_TRUE(opsOf(ops, Kind::fill, [](const RecordedOp& op) { return near(op.bounds.height(), 22); }).empty());
}

TEST_F(CodeMode, theTerminalReplaysItsTranscriptAfterOpening) {
    const auto lines = [&](bool front = true) {
        std::vector<QString> out;
        const auto F = desk->snapshot().windows[1];
        // Texts within 40 points of the window's top belong to its frame and are not part of the
        // transcript.
        for (const auto& op : opsOf(terminal(front), Kind::text, [&](const RecordedOp& op) { return op.at.y() > F.y + 40; }))
            out.push_back(op.text);
        return out;
    };
    EXPECT_EQ(lines().size(), 9u);  // never opened: all of it at once

    desk->openApp("velmora.demo.terminal");
    // The clock does not move by itself, so this is also the moment of opening, and the ages below
    // count from it.
    const double opened = clock;
    clock = opened + 0.52;
    // After 0.52 seconds the command is still being typed: one line only, with its last letter to
    // come.
    EXPECT_EQ(lines(), std::vector<QString>{"weather % swift buil"});
    clock = opened + 4;
    const auto all = lines();
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[5], "Build complete! (1.84s)");
    EXPECT_EQ(all[8], "weather % ");

    // The block cursor after the last prompt blinks, only in front.
    const auto cursors = [&](bool front) {
        // The cursor is the only thing looked for by size, 9 by 18; whether it shows depends on
        // the clock's own value and not on the time since opening.
        return opsOf(terminal(front), Kind::fill, [](const RecordedOp& op) { return near(op.bounds.width(), 9) && near(op.bounds.height(), 18); }).size();
    };
    clock = 200.0;  // 1.9 x 200 = 380: even
    EXPECT_EQ(cursors(true), 1u);
    EXPECT_EQ(cursors(false), 0u);
    clock = 200.3;  // 380.57: even
    EXPECT_EQ(cursors(true), 1u);
    clock = 200.6;  // 381.14: odd
    EXPECT_EQ(cursors(true), 0u);
}

TEST_F(CodeMode, thePreviewSaysWhetherTheCodeRefreshes) {
    desk->screen = 1;
    // Gives an empty string when neither subtitle is painted, so a preview without one fails both
    // comparisons and cannot pass for either state.
    const auto subtitle = [&] {
        const auto ops = record();
        if (textOp(ops, "Updated just now")) return std::string("updated");
        if (textOp(ops, "H:24°  L:12°")) return std::string("range");
        return std::string();
    };
    EXPECT_EQ(subtitle(), "range");
    text(".refreshable { }");
    EXPECT_EQ(subtitle(), "updated");
    const auto ops = record();
    EXPECT_NE(textOp(ops, "Code"), nullptr);  // the menu bar stays
    EXPECT_TRUE(opsOf(ops, Kind::image).size() == 1u);  // the wallpaper only: no icons, no dock
}

// Puts the pixel checks in a suite of their own while keeping code mode and the helpers.
class CodeModePixels : public CodeMode {};

TEST_F(CodeModePixels, windowsShowTheirColours) {
    const auto image = frame();
    const auto F = desk->snapshot().windows[0];
    const auto T = desk->snapshot().windows[1];
    // Takes points: the frame is 2880 pixels wide for 1440 points, so both coordinates are
    // doubled.
    const auto at = [&](double x, double y) { return pixel(image, 2 * x, 2 * y); };
    // The editor's empty lower right, the sidebar's selected file, the terminal's empty lower right.
    EXPECT_TRUE(sameColour(at(F.x + F.width - 140, F.y + F.height - 30), rgb(0x1F1F24), 1));
    EXPECT_TRUE(sameColour(at(F.x + 12, F.y + 106 + 27 - 5), rgb(0x2E63D9), 1));
    EXPECT_TRUE(sameColour(at(T.x + T.width - 30, T.y + T.height - 30), rgb(0x15161A), 1));
    // The editor in front: its keyword "import" is pink.
    bool pink = false;
    // Where the strokes of the word fall depends on the font, so 40 points are searched, 5 above
    // the first row's baseline. The wide tolerance allows for smoothed edges.
    for (int dx = 0; dx < 40 && !pink; ++dx)
        pink = sameColour(at(F.x + 177 + 54 + dx, F.y + 82 + 26 - 5), rgb(0xFC5FA3), 30);
    EXPECT_TRUE(pink);

    // The preview: the phone's screen gradient and no dock.
    desk->screen = 1;
    const auto preview = frame();
    const double W = 1440, px = 0.07 * W + 230;  // the phone's middle
    // Both samples lie 120 points left of the phone's middle, at x = 330.8 - 120 = 210.8, near the
    // top and near the bottom of its screen.
    const auto top = pixel(preview, 2 * (px - 120), 2 * (70 + 56 + 9 + 60)), bottom = pixel(preview, 2 * (px - 120), 2 * (70 + 56 + 9 + 620));
    EXPECT_TRUE(sameColour(top, rgb(0x3D8BF2), 12)) << describe(top);
    EXPECT_TRUE(sameColour(bottom, rgb(0x7CC2FF), 12)) << describe(bottom);
    const auto& wallpaper = std::static_pointer_cast<const LayerImage>(desk->layerCache().wallpaper->image)->full;
    // The point (980, 855) is where the dock has its trash on the other screen. Here it must equal
    // the wallpaper's own pixel exactly.
    EXPECT_EQ(pixel(preview, 2 * 980, 2 * 855), pixel(wallpaper, 2 * 980, 2 * 855));
}

}  // namespace
}  // namespace vel::testing
