// The Writer window: a white document window whose text is what the person
// typed, with a selection and a blinking caret.
#include "kit/base/VelText.hpp"
#include "kit/demo/paint/DemoPainter.hpp"
#include "kit/demo/paint/DemoWindowChrome.hpp"

#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace vel {
namespace {

constexpr double bodySize = 26;
// Added between the lines of the body text.
constexpr double lineSpacing = 7;

// Line breaks as the layout's own separator, and a zero-width space after
// everything so that a trailing line break still makes a line.
QString layoutText(const std::string& text) {
    QString out = QString::fromStdString(text);
    out.replace(QChar('\n'), QChar::LineSeparator);
    out.append(QChar(0x200B));
    return out;
}

}  // namespace

void DemoPainter::drawTextWindow(Canvas& canvas, const Rect& frame, bool front, double now) {
    const auto& state = desk_.state();
    const QRectF F(frame.x, frame.y, frame.width, frame.height);

    canvas.save();
    fillWindowBody(canvas, F, grey(1), front);
    fillTitleBand(canvas, F, 70, grey(front ? 0.955 : 0.97));
    drawWindowButtons(canvas, front, {F.left() + 20, F.top() + 16});
    drawWindowTitle(canvas, F, VelText::translate("Untitled"), grey(front ? 0.2 : 0.6));
    strokeWindowOutline(canvas, F);
    drawWriterToolbar(canvas, {F.left(), F.top() + 30, F.width(), 40});

    const QRectF T(F.left() + 34, F.top() + 94, F.width() - 68, F.height() - 114);
    if (state.text.empty()) {
        drawText(canvas, VelText::translate("Start typing on your iPhone…"), {T.left() + 3, T.top() + 26}, Weight::regular,
                 bodySize, grey(0.72));
    }

    QTextLayout layout(layoutText(state.text), font(canvas, Weight::regular, bodySize), canvas.textDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double y = 0, sw = 0, sh = 0;
    layout.beginLayout();
    for (auto line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(T.width(), 1.0));
        line.setPosition({0, y});
        // The font's own line height, unrounded.
        const double height = line.ascent() + line.descent() + line.leading();
        sw = std::max(sw, line.naturalTextWidth());
        sh = y + height;
        y += height + lineSpacing;
    }
    layout.endLayout();

    // Once the text is taller than the area its last line stays at the bottom.
    const double scroll = std::max(sh - T.height(), 0.0);
    const double top = T.top() - scroll;
    canvas.clip(T);
    if (state.selectedAll && !state.text.empty()) {
        canvas.setFillColor(rgb(0xB3D7FF));
        canvas.fill(QRectF(T.left(), top, std::min(sw, T.width()), sh));
    }
    canvas.drawTextLayout(layout, {T.left(), top}, grey(0.1));

    const double age = now - state.lastEdit;
    if (front && !state.selectedAll && caretShown(age)) {
        const auto caret = caretPosition(layout, sh, bodySize);
        canvas.setFillColor(rgb(0x2F6BFF));
        canvas.fill(QRectF(T.left() + caret.x() + 1, top + sh - caret.y() - 24.7, 2, 31.2));
    }
    canvas.restore();
}

}  // namespace vel
