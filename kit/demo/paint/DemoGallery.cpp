// Desktop 2: the gallery window with its sidebar and a grid of pictures.
#include "kit/base/VelText.hpp"
#include "kit/demo/paint/DemoPainter.hpp"
#include "kit/demo/paint/DemoWindowChrome.hpp"

#include <array>

namespace vel {
namespace {

// Draws the gallery window from a fixed table of sidebar rows and a grid of twelve pictures.
// drawGallery walks the rows with a running baseline, and gives each row that is not a heading its
// symbol through drawGallerySymbol. The names in the table are keys as well as labels: the code
// compares them untranslated and translates them just for display, so renaming a row can change
// its spacing or its symbol.
struct SidebarRow {
    const char* name;
    bool heading;
    bool selected;
};
constexpr std::array<SidebarRow, 8> sidebarRows{{
    {"Photos", true, false},
    {"Library", false, true},
    {"Favorites", false, false},
    {"Recently Saved", false, false},
    {"Albums", true, false},
    {"Trips", false, false},
    {"Family", false, false},
    {"Screenshots", false, false},
}};

}  // namespace

void DemoPainter::drawGallery(Canvas& canvas, double W) {
    // Always the active window of its desktop.
    const QRectF G(0.1 * W, 76, 0.8 * W, 640);
    fillWindowBody(canvas, G, grey(1), true);
    drawWindowButtons(canvas, true, {G.left() + 20, G.top() + 16});
    strokeWindowOutline(canvas, G);

    const QRectF S(G.left() + 8, G.top() + 8, 196, G.height() - 16);
    canvas.save();
    canvas.setFillColor(grey(0.935));
    canvas.fill(roundedRect(S, 11));
    canvas.restore();
    // The sidebar's fill has just covered this corner, so the buttons have to be drawn after it.
    drawWindowButtons(canvas, true, {G.left() + 20, G.top() + 16});

    // y is a text baseline, not a row's top. It starts at 146; the Photos heading moves it to 172
    // for Library, and each plain row then adds 32.
    double y = S.top() + 62;
    for (const auto& row : sidebarRows) {
        const auto name = VelText::translate(row.name);
        if (row.heading) {
            if (std::string(row.name) == "Albums") y += 10;
            drawText(canvas, name, {S.left() + 14, y}, Weight::bold, 11.5, grey(0.55));
            y += 26;
            continue;
        }
        if (row.selected) {
            canvas.save();
            canvas.setFillColor(grey(0, 0.1));
            // Reaches from 19 above the baseline to 9 below it, which leaves 4 of the 32 between
            // rows free.
            canvas.fill(roundedRect({S.left() + 8, y - 19, S.width() - 16, 28}, 8));
            canvas.restore();
        }
        // Takes the untranslated name, since a translated one would match none of the symbol's
        // cases.
        drawGallerySymbol(canvas, row.name, {S.left() + 15, y - 14, 16, 16});
        drawText(canvas, name, {S.left() + 40, y}, Weight::regular, 13.5, grey(0.15));
        y += 32;
    }

    const double x0 = S.right() + 18;
    const double c = G.right() - S.right() - 34;
    drawText(canvas, VelText::translate("Library"), {x0, G.top() + 34}, Weight::bold, 17, grey(0.12));
    drawText(canvas, "1,284 Photos", {x0, G.top() + 52}, Weight::regular, 11.5, grey(0.5));
    // Four columns with three gaps of 4, and below three rows with two. At a canvas width of 1440,
    // c is 914, cw 225.5 and ch 182; picture 5 falls in column 1, row 1, at 595.5, 334.
    const double cw = (c - 12) * 0.25;
    const double ch = (G.bottom() - 14 - (G.top() + 72) - 8) / 3;
    for (int i = 0; i < 12; ++i)
        drawPhoto(canvas, i, {x0 + (i % 4) * (cw + 4), G.top() + 72 + (i / 4) * (ch + 4), cw, ch});
}

void DemoPainter::drawGallerySymbol(Canvas& canvas, const std::string& name, const QRectF& R) {
    canvas.save();
    const QColor ink = rgb(0x2F7BFF);
    canvas.setStrokeColor(ink);
    canvas.setFillColor(ink);
    canvas.setLineWidth(1.5);
    canvas.setLineJoin(Qt::RoundJoin);
    canvas.setLineCap(Qt::RoundCap);
    const QPointF mid = R.center();
    if (name == "Library") {
        canvas.stroke(roundedRect({R.left() + 3, R.top() + 1, 13, 10}, 2));
        canvas.fill(roundedRect({R.left(), R.top() + 5, 13, 10}, 2));
    } else if (name == "Favorites") {
        // Two mirrored curves from the bottom point to the notch and back; their control points
        // lie outside the box to round the lobes.
        QPainterPath heart;
        heart.moveTo(mid.x(), R.bottom() - 1.5);
        heart.cubicTo({R.left() - 3, mid.y() + 1}, {R.left() + 3, R.top() - 3}, {mid.x(), R.top() + 4.5});
        heart.cubicTo({R.right() - 3, R.top() - 3}, {R.right() + 3, mid.y() + 1}, {mid.x(), R.bottom() - 1.5});
        canvas.stroke(heart);
    } else if (name == "Recently Saved") {
        canvas.stroke(ellipse(R.adjusted(1, 1, -1, -1)));
        canvas.stroke(polyline({{mid.x(), mid.y() - 4}, mid, {mid.x() + 3, mid.y() + 2}}));
    } else {
        // Every other name, here Trips, Family and Screenshots, gets a framed picture with a ridge
        // line.
        canvas.stroke(roundedRect(R.adjusted(1, 2, -1, -2), 2.5));
        canvas.stroke(polyline({{R.left() + 3, R.bottom() - 5},
                                {mid.x() - 1, mid.y()},
                                {mid.x() + 2, mid.y() + 3},
                                {mid.x() + 4, mid.y() + 1},
                                {R.right() - 3, R.bottom() - 5}}));
    }
    canvas.restore();
}

}  // namespace vel
