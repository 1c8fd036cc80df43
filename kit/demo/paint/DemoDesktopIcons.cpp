// The desktop's icons down its right edge: a folder, a picture and a
// document, shown only where the windows leave room for them.
#include "kit/demo/paint/DemoPainter.hpp"

#include <algorithm>

namespace vel {

void DemoPainter::drawDesktopIcons(Canvas& canvas, double W) {
    // Room is judged against the windows' first places, not where they were
    // dragged since.
    const double x1 = 0.07 * W + std::min(0.58 * W, 800.0);
    const double x2 = std::min(W - 356, x1 + 32);
    if (x2 + 330 >= W - 120) return;

    const char* names[] = {"Projects", "Lake.jpg", "Ideas.txt"};
    for (int i = 0; i < 3; ++i) {
        const QRectF I(W - 98, 50 + 106 * i, 64, 64);
        canvas.save();
        canvas.setShadow({0, 3}, 6, grey(0, 0.3));
        if (i == 0) {
            drawFolderIcon(canvas, I);
        } else if (i == 1) {
            const QRectF card(I.left() + 2, I.top() + 12, 60, 42);
            canvas.setFillColor(grey(1));
            canvas.fill(card);
            canvas.clearShadow();
            drawPhoto(canvas, 0, card.adjusted(3, 3, -3, -3));
        } else {
            drawDocumentIcon(canvas, I);
        }
        canvas.restore();

        canvas.save();
        canvas.setShadow({0, 1}, 3, grey(0, 0.6));
        const double w = textWidth(canvas, names[i], Weight::medium, 12.5);
        drawText(canvas, names[i], {W - 66 - w / 2, I.bottom() + 17}, Weight::medium, 12.5, grey(1));
        canvas.restore();
    }
}

void DemoPainter::drawFolderIcon(Canvas& canvas, const QRectF& R) {
    const double t = R.top() + 0.16 * R.height();
    QPainterPath back;
    // The body and its tab are one shape.
    back.setFillRule(Qt::WindingFill);
    back.addRoundedRect({R.left() + 2, t, R.width() - 4, 0.74 * R.height()}, 5, 5);
    back.addRoundedRect({R.left() + 2, t - 5, 0.42 * R.width(), 12}, 4, 4);
    canvas.setFillColor(rgb(0x3E9BE8));
    canvas.fill(back);
    // The front lies on the back, so its shadow would only fall under the
    // same clip: none is drawn.
    const QRectF front(R.left() + 2, t + 9, R.width() - 4, 0.74 * R.height() - 9);
    canvas.save();
    canvas.clearShadow();
    canvas.fill(roundedRect(front, 5), {{0, front.top()}, {0, front.bottom()}, {{0, rgb(0x8FD4FF)}, {1, rgb(0x57B2F5)}}});
    canvas.restore();
}

void DemoPainter::drawDocumentIcon(Canvas& canvas, const QRectF& R) {
    const QRectF P(R.left() + 11, R.top() + 2, R.width() - 22, R.height() - 4);
    canvas.save();
    canvas.setFillColor(grey(1));
    canvas.fill(polyline({{P.left(), P.top()}, {P.right() - 12, P.top()}, {P.right(), P.top() + 12}, {P.right(), P.bottom()},
                          {P.left(), P.bottom()}},
                         true));
    canvas.clearShadow();
    canvas.setStrokeColor(grey(0.75));
    canvas.setLineWidth(1);
    canvas.stroke(polyline({{P.right() - 12, P.top()}, {P.right() - 12, P.top() + 12}, {P.right(), P.top() + 12}}));
    canvas.setFillColor(grey(0.72));
    for (int k = 0; k < 6; ++k) {
        const double length = (P.width() - 12) * (k == 5 ? 0.55 : 1);
        canvas.fill(QRectF(P.left() + 6, P.top() + 18 + 6.5 * k, length, 2));
    }
    canvas.restore();
}

}  // namespace vel
