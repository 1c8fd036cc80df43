// Code mode's editor: a dark window with a project sidebar, one tab and the
// sample file with the typed text inside it, coloured, numbered and scrolled
// so the caret line stays in view.
#include "kit/demo/paint/CodeColouring.hpp"
#include "kit/demo/paint/DemoPainter.hpp"
#include "kit/demo/paint/DemoWindowChrome.hpp"

#include <QTextLine>

#include <algorithm>
#include <array>
#include <cmath>

namespace vel {
namespace {

constexpr double codeSize = 16.5;
constexpr double rowHeight = 25;
// drawCodeEditor refers to these by index: 1 is the highlighted row, which matches the open tab,
// and 4 gets a different mark colour. Reordering them means changing those indexes too.
constexpr std::array<const char*, 5> projectFiles{"WeatherApp.swift", "ContentView.swift", "Forecast.swift", "DayRow.swift",
                                                  "Assets"};

// Leaves its fill colour set on the canvas, so callers set their own before the next fill.
void drawFileMark(Canvas& canvas, QPointF at, unsigned colour) {
    canvas.setFillColor(rgb(colour));
    canvas.fill(QRectF(at.x(), at.y(), 9, 11));
}

struct Line {
    int start, length;
};

// The end of the text closes a line just as a newline does, so there is always at least one line.
// "ab\n" gives {0, 2} and {3, 0}; the newline itself belongs to no line.
std::vector<Line> linesOf(const QString& text) {
    std::vector<Line> lines;
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == QChar('\n')) {
            lines.push_back({start, i - start});
            start = i + 1;
        }
    }
    return lines;
}

}  // namespace

// Run offsets count from the start of the whole text, so a caller laying out single lines has to
// shift them. Only bold runs carry a font; the others fall back to out.font.
DemoPainter::HighlightedCode DemoPainter::highlightedCode(const Canvas& canvas, const std::string& code, double size) {
    HighlightedCode out;
    out.text = QString::fromStdString(code);
    out.font = codeFont(canvas, false, size);
    const QFont bold = codeFont(canvas, true, size);
    for (const auto& run : colourCode(out.text)) {
        QTextCharFormat format;
        format.setForeground(rgb(run.colour));
        if (run.bold) format.setFont(bold);
        out.formats.push_back({run.start, run.length, format});
    }
    return out;
}

// Paints the window body and toolbar, then the sidebar and tab under a rounded clip, then the
// outline, and last the visible rows of code. Nothing is kept between calls: text, scroll position
// and caret are worked out afresh from the desk's state and `now`.
void DemoPainter::drawCodeEditor(Canvas& canvas, const Rect& frame, bool front, double now) {
    const auto& state = desk_.state();
    const QRectF F(frame.x, frame.y, frame.width, frame.height);
    const QColor windowColour = rgb(0x1F1F24);
    fillWindowBody(canvas, F, windowColour, front);
    fillTitleBand(canvas, F, 52, rgb(0x2A2A30));
    drawWindowButtons(canvas, front, {F.left() + 20, F.top() + 16});

    // Toolbar: run, scheme and status.
    canvas.save();
    canvas.setFillColor(grey(0.85));
    canvas.fill(polyline({{F.left() + 100, F.top() + 18}, {F.left() + 113, F.top() + 26}, {F.left() + 100, F.top() + 34}}, true));
    canvas.restore();
    drawText(canvas, "Weather", {F.left() + 132, F.top() + 23}, Weight::bold, 13.5, grey(0.95));
    drawText(canvas, "main", {F.left() + 132, F.top() + 39}, Weight::regular, 11.5, grey(0.6));
    const std::string status = "Build Succeeded  |  Today at 9:41";
    const double sw = textWidth(canvas, status, Weight::regular, 12);
    // The pill is the text plus 14 units on either side, so its width follows the measured text.
    // Its middle sits 54 units right of the window's centre: 40 from the shift and 14 from the
    // padding.
    const QRectF pill(F.center().x() - sw / 2 + 40, F.top() + 13, sw + 28, 26);
    canvas.save();
    canvas.setFillColor(grey(1, 0.07));
    canvas.fill(roundedRect(pill, 8));
    canvas.restore();
    drawText(canvas, status, {pill.left() + 14, pill.top() + 17.5}, Weight::regular, 12, grey(0.78));

    // The sidebar and the tab bar reach the window's lower corners, which
    // are round.
    canvas.save();
    canvas.clip(roundedRect(F, 16));
    const QRectF S(F.left(), F.top() + 52, 176, F.height() - 52);
    canvas.setFillColor(rgb(0x26262C));
    canvas.fill(S);
    canvas.setFillColor(grey(0, 0.4));
    canvas.fill(QRectF(S.right(), S.top(), 1, S.height()));
    drawText(canvas, "Weather", {F.left() + 16, F.top() + 80}, Weight::semibold, 12.5, grey(0.92));
    for (std::size_t i = 0; i < projectFiles.size(); ++i) {
        const double baseline = F.top() + 106 + 27.0 * static_cast<double>(i);
        if (i == 1) {
            canvas.setFillColor(rgb(front ? 0x2E63D9 : 0x4A4A52));
            canvas.fill(roundedRect({F.left() + 8, baseline - 17, 160, 24}, 6));
        }
        drawFileMark(canvas, {F.left() + 26, baseline - 11}, i == 4 ? 0x5AA9FF : 0xF0883E);
        drawText(canvas, projectFiles[i], {F.left() + 42, baseline}, Weight::regular, 12.5, grey(0.9));
    }
    // Starts one unit past the sidebar so the dividing line stays visible.
    const QRectF tabs(S.right() + 1, F.top() + 52, F.right() - S.right() - 1, 30);
    canvas.setFillColor(rgb(0x29292F));
    canvas.fill(tabs);
    const QRectF tab(tabs.left(), tabs.top(), 168, 30);
    canvas.setFillColor(windowColour);
    canvas.fill(tab);
    drawFileMark(canvas, {tab.left() + 14, tab.top() + 10}, 0xF0883E);
    drawText(canvas, "ContentView.swift", {tab.left() + 30, tab.top() + 20}, Weight::medium, 12, grey(0.92));
    canvas.restore();
    strokeWindowOutline(canvas, F);

    // The file, with the typed text between its head and tail.
    const QRectF E(tabs.left(), tabs.bottom(), F.right() - tabs.left(), F.bottom() - tabs.bottom());
    const auto code = highlightedCode(canvas, DemoDesktop::codeSampleHead + state.text + DemoDesktop::codeSampleTail, codeSize);
    // The caret sits at the end of the typed text, just before the tail. The length is taken after
    // conversion to QString because line starts count UTF-16 units, not the bytes of the
    // std::string.
    const int caretOffset = QString::fromStdString(DemoDesktop::codeSampleHead + state.text).size();
    const auto lines = linesOf(code.text);
    // The last line starting at or before the caret wins, so after a typed newline the caret is on
    // the new, still empty line.
    int caretLine = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].start <= caretOffset) caretLine = static_cast<int>(i);
    const int count = static_cast<int>(lines.size());
    // With 30 lines, 16 fitting and the caret on row 20, the first row is min(14, 7) = 7: rows 7
    // to 22 show, two of them below the caret. On row 28 it stops at 14, the last full page; on
    // row 5 the result is negative and becomes 0.
    const int fit = static_cast<int>(std::floor((E.height() - 20) / rowHeight));
    // Two rows stay below the caret line while the text is long enough.
    const int first = std::max(0, std::min(count - fit, caretLine - fit + 3));
    const bool caretOn = front && !state.selectedAll && caretShown(now - state.lastEdit);

    canvas.save();
    canvas.clip(roundedRect(F, 16));
    // Clips intersect, so code stays inside the editor area and also inside the window's round
    // corners.
    canvas.clip(E);
    const double x = E.left() + 54;
    double y = E.top() + 26;
    // y is the row's baseline. The loop runs one row past the bottom edge so that a partly visible
    // row is still drawn, and the clip cuts it.
    for (int row = first; row < count && y <= E.bottom() + rowHeight; ++row, y += rowHeight) {
        const auto& line = lines[static_cast<std::size_t>(row)];
        const bool isCaretLine = row == caretLine;
        if (isCaretLine && front) {
            canvas.setFillColor(grey(1, 0.045));
            canvas.fill(QRectF(E.left(), y - 18, E.width(), rowHeight));
        }
        const auto number = std::to_string(row + 1);
        const double nw = textWidth(canvas, number, Weight::regular, 12.5);
        // Numbers are aligned on the right at 34 units, which leaves 20 before the code at 54.
        drawText(canvas, number, {E.left() + 34 - nw, y - 1}, Weight::regular, 12.5, grey(isCaretLine ? 0.85 : 0.42));

        QTextLayout layout(code.text.mid(line.start, line.length), code.font, canvas.textDevice());
        QList<QTextLayout::FormatRange> formats;
        // Cuts each run to this line and rebases it to the line's start. A run covering units 10
        // to 17 on a line that starts at 12 becomes {0, 6}; runs outside the line come out empty
        // and are dropped.
        for (const auto& f : code.formats) {
            const int start = std::max(f.start, line.start), end = std::min(f.start + f.length, line.start + line.length);
            if (end > start) formats.push_back({start - line.start, end - start, f.format});
        }
        layout.setFormats(formats);
        layout.beginLayout();
        auto textLine = layout.createLine();
        if (textLine.isValid()) {
            // One line, however long: the editor scrolls, it does not wrap.
            textLine.setLineWidth(1e6);
            textLine.setPosition({0, 0});
        }
        layout.endLayout();
        // The loop's step still moves y on, so the rows after a skipped one keep their places.
        if (!textLine.isValid()) continue;

        // Painted before the text so the glyphs stay on top. The extra 6 units give an empty line
        // a visible strip too.
        if (state.selectedAll) {
            canvas.setFillColor(rgb(0x3F638B));
            canvas.fill(QRectF(x, y - 18, textLine.naturalTextWidth() + 6, rowHeight));
        }
        // The layout is placed by its top, so subtracting the ascent puts the baseline on y, level
        // with the other drawing in the row.
        canvas.drawTextLayout(layout, {x, y - textLine.ascent()}, rgb(plainCodeColour));
        if (isCaretLine && caretOn) {
            // The layout holds only this line, so the caret offset is made relative to the line's
            // start.
            const double at = textLine.cursorToX(caretOffset - line.start);
            canvas.setFillColor(grey(0.95));
            canvas.fill(QRectF(x + at, y - 17, 2, 22));
        }
    }
    canvas.restore();
}

}  // namespace vel
