/*
 * Paints a theme as a small picture: a computer with its housing above and deck below, and beside
 * it the lid's back, a few facts and the mouse. drawLook divides the area and hands rectangles
 * down; drawHousing places screen, camera and chin, and drawDeck places speakers, keyboard,
 * decoration and pointing surface. drawColourStrip stands apart and paints the theme's colours as
 * squares. The painter is the one thing the functions share and change, and they paint from back
 * to front, so the order of calls decides what covers what.
 */
#include "LookDrawing.hpp"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vel::tool {

// Each channel is clamped on its own, so 1.2 becomes 1 and -0.1 becomes 0, and QColor gets values
// in its ordinary range whatever the theme holds.
QColor qColor(const RGBA& colour) {
    return QColor::fromRgbF(static_cast<float>(std::clamp(colour.r, 0.0, 1.0)),
                            static_cast<float>(std::clamp(colour.g, 0.0, 1.0)),
                            static_cast<float>(std::clamp(colour.b, 0.0, 1.0)),
                            static_cast<float>(std::clamp(colour.a, 0.0, 1.0)));
}

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The bands of the rainbow emblem from top to bottom. A QColor made from a plain number ignores
// the alpha byte, so these are opaque.
const std::array<QColor, 6> rainbow{QColor(0x61BB46), QColor(0xFDB827), QColor(0xF5821F),
                                    QColor(0xE03A3E), QColor(0x963D97), QColor(0x009DDC)};

// The ground under translucent colours, so that their alpha can be seen. The caller paints its
// colour over it afterwards.
void checkerboard(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, Qt::white);
    const double step = 4;
    // Column plus row decides the colour: an odd sum is grey, an even one keeps the white ground.
    // An 18 wide square starts five columns, at 0, 4, 8, 12 and 16, and the clip cuts the last one
    // to 2.
    for (double y = rect.top(); y < rect.bottom(); y += step)
        for (double x = rect.left(); x < rect.right(); x += step)
            if ((static_cast<int>((x - rect.left()) / step) + static_cast<int>((y - rect.top()) / step)) % 2)
                painter.fillRect(QRectF(x, y, step, step), QColor(0xC8C8C8));
    painter.restore();
}

QFont fontOf(const SheetFonts& fonts, Theme::LegendFont face, double pixels) {
    QString family = fonts.sans;
    bool bold = false;
    switch (face) {
        case Theme::LegendFont::system: break;
        case Theme::LegendFont::rounded: bold = true; break;  // DejaVu has no rounded design
        case Theme::LegendFont::monospaced: family = fonts.mono; break;
        case Theme::LegendFont::serif: family = fonts.serif; break;
    }
    QFont font(family);
    // QFont needs a pixel size above zero, and the floor of 5 keeps tiny legends from vanishing.
    // On a board 164 wide a unit is about 10.9, so a modifier legend asks for 3.9, rounds to 4 and
    // is raised to 5.
    font.setPixelSize(std::max(5, static_cast<int>(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

// Small dots in a rectangle: the holes of a speaker grille.
void grille(QPainter& painter, const QRectF& rect, const QColor& colour, double pitch = 3) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The first dot sits half a pitch inside the top left corner. Only the centres are tested
    // against the rectangle, so a dot near the right or bottom edge may reach up to its radius of
    // 0.8 beyond it.
    for (double y = rect.top() + pitch / 2; y < rect.bottom(); y += pitch)
        for (double x = rect.left() + pitch / 2; x < rect.right(); x += pitch)
            painter.drawEllipse(QPointF(x, y), 0.8, 0.8);
    painter.restore();
}

// ---- the housing of the screen ----------------------------------------------

// The streamed screen: a plain desktop with a menu bar and a dock.
void drawScreen(QPainter& painter, const QRectF& screen, const Theme& theme) {
    // The theme's radius is scaled down to the size of this picture and held to half the height,
    // where the ends are already round.
    const double radius = std::min(theme.screenCornerRadius * 0.6, screen.height() / 2);
    QPainterPath path;
    path.addRoundedRect(screen, radius, radius);
    painter.save();
    // The fills below are plain rectangles; this clip gives them the rounded corners of the
    // screen.
    painter.setClipPath(path);
    QLinearGradient desktop(screen.topLeft(), screen.bottomRight());
    desktop.setColorAt(0, QColor(0x2D6A9F));
    desktop.setColorAt(1, QColor(0x6B4C9A));
    painter.fillRect(screen, desktop);
    painter.fillRect(QRectF(screen.left(), screen.top(), screen.width(), 4), QColor(255, 255, 255, 150));
    const QRectF dock(screen.center().x() - screen.width() * 0.3, screen.bottom() - 8, screen.width() * 0.6, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 110));
    painter.drawRoundedRect(dock, 2, 2);
    if (theme.crt) {
        // The bulge of a tube: light in the middle, dark at the edges.
        QRadialGradient tube(screen.center(), std::max(screen.width(), screen.height()) * 0.7);
        // The radius is 0.7 of the longer side, so the middle of a short edge lies at 0.5 / 0.7,
        // about 0.71 of the way out. Darkening begins at 0.7, which leaves most of it to the
        // corners.
        tube.setColorAt(0, QColor(255, 255, 255, 40));
        tube.setColorAt(0.7, QColor(0, 0, 0, 0));
        tube.setColorAt(1, QColor(0, 0, 0, 120));
        painter.fillRect(screen, tube);
    }
    painter.restore();
    if (theme.screenBorder) {
        // The clip is gone by now, as it must be: the outline runs 0.8 outside the screen with a
        // pen 1.6 wide, so it covers from the screen's edge to 1.6 beyond it and hides nothing of
        // the picture.
        painter.setPen(QPen(qColor(*theme.screenBorder), 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(screen.adjusted(-0.8, -0.8, 0.8, 0.8), radius, radius);
    }
}

void drawCamera(QPainter& painter, const QRectF& panel, const QRectF& screen, const Theme& theme) {
    painter.save();
    painter.setPen(Qt::NoPen);
    switch (theme.camera) {
        case Theme::Camera::none: break;
        case Theme::Camera::dot:
            painter.setBrush(QColor(0x303034));
            painter.drawEllipse(QPointF(panel.center().x(), (panel.top() + screen.top()) / 2), 1.6, 1.6);
            break;
        case Theme::Camera::notch: {
            painter.setBrush(qColor(theme.bezel));
            // Starts 2 above the screen and reaches 5 into it, in the bezel's colour, so it seems
            // to grow out of the bezel. That is why the camera has to be drawn after the screen.
            const QRectF notch(screen.center().x() - 14, screen.top() - 2, 28, 7);
            painter.drawRoundedRect(notch, 3, 3);
            painter.setBrush(QColor(0x303034));
            painter.drawEllipse(QPointF(notch.center().x(), notch.top() + 3.5), 1.3, 1.3);
            break;
        }
    }
    painter.restore();
}

// The band below a desktop screen and what it carries.
void drawChin(QPainter& painter, const QRectF& chin, const Theme& theme) {
    // A thin bezel without a chin leaves a band of no or negative height, and nothing is drawn
    // then.
    if (chin.height() <= 0) return;
    const QColor dark = qColor(theme.bezelEdge).darker(170);
    painter.save();
    painter.setPen(Qt::NoPen);
    const double midY = chin.center().y();
    switch (theme.chin) {
        case Theme::Chin::none: break;
        case Theme::Chin::slot:
            painter.setBrush(dark);
            painter.drawRoundedRect(QRectF(chin.center().x() - 22, midY - 1, 44, 2.2), 1, 1);
            break;
        case Theme::Chin::floppy:
            painter.setBrush(dark);
            painter.drawRect(QRectF(chin.right() - chin.width() * 0.42, midY - 1.5, chin.width() * 0.28, 3));
            break;
        case Theme::Chin::speakers: {
            const QColor colour = theme.speakerColor ? qColor(*theme.speakerColor) : dark;
            const double w = chin.width() * 0.22;
            const double h = std::min(chin.height() * 0.6, 10.0);
            // The two speakers mirror each other: each is 22% of the band wide and stays 12% away
            // from its end. The dots fill a rectangle slightly smaller than the ellipse's bounds
            // and are not cut to the ellipse.
            for (double x : {chin.left() + chin.width() * 0.12, chin.right() - chin.width() * 0.12 - w}) {
                painter.setBrush(colour);
                painter.drawEllipse(QRectF(x, midY - h / 2, w, h));
                grille(painter, QRectF(x + 2, midY - h / 2 + 1, w - 4, h - 2), dark, 2.5);
            }
            break;
        }
        case Theme::Chin::vents:
            painter.setBrush(dark);
            for (int i = 0; i < 6; ++i)
                painter.drawRect(QRectF(chin.left() + 10 + i * 5, midY - 3, 2, 6));
            break;
    }
    painter.restore();
}

// The part that holds the screen: a laptop lid, or a desktop's own case.
void drawHousing(QPainter& painter, const QRectF& area, const Theme& theme) {
    // Theme measures are halved, or nearly so, for this small picture. A chin minimum from the
    // theme wins over the chin style; without one, a style that draws something gets 10 and no
    // style gets no chin at all.
    const double t = theme.bezelThickness * 0.5;
    const double chinHeight = theme.chinMinimum > 0 ? theme.chinMinimum * 0.45
                              : theme.chin != Theme::Chin::none ? 10.0
                                                                : 0.0;
    QRectF panel;
    double radius = 7;
    // The side insets set how wide each case is: in an area 212 wide a lid gets 200 and a
    // compactMac 120. The crt, iMacG4 and cube cases also end 6, 26 and 10 above the bottom, which
    // is the room for the foot, arm or stand drawn below.
    switch (theme.lidBack) {
        case Theme::LidBack::lid: panel = area.adjusted(6, 0, -6, 0); break;
        case Theme::LidBack::crt: panel = area.adjusted(26, 0, -26, -6); radius = 10; break;
        case Theme::LidBack::compactMac: panel = area.adjusted(46, -2, -46, 0); radius = 6; break;
        case Theme::LidBack::iMacG3: panel = area.adjusted(28, 0, -28, 0); radius = 24; break;
        case Theme::LidBack::iMacG4: panel = area.adjusted(24, 0, -24, -26); radius = 5; break;
        case Theme::LidBack::cube: panel = area.adjusted(18, 0, -18, -10); radius = 5; break;
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // What carries the screen, drawn first so the case sits on it.
    painter.setPen(Qt::NoPen);
    if (theme.lidBack == Theme::LidBack::crt) {
        painter.setBrush(qColor(theme.bezelEdge));
        QPolygonF foot;
        foot << QPointF(panel.center().x() - 18, panel.bottom()) << QPointF(panel.center().x() + 18, panel.bottom())
             << QPointF(panel.center().x() + 30, area.bottom()) << QPointF(panel.center().x() - 30, area.bottom());
        painter.drawPolygon(foot);
    } else if (theme.lidBack == Theme::LidBack::iMacG4) {
        painter.setPen(QPen(qColor(theme.bezelEdge), 3));
        // The arm ends 8 above the bottom and the dome begins 12 above it, so the lower 4 of the
        // arm disappear under the dome painted next.
        painter.drawLine(QPointF(panel.center().x(), panel.bottom()), QPointF(panel.center().x(), area.bottom() - 8));
        painter.setPen(Qt::NoPen);
        QLinearGradient dome(0, area.bottom() - 12, 0, area.bottom());
        dome.setColorAt(0, qColor(theme.lidTop));
        dome.setColorAt(1, qColor(theme.lidBottom));
        painter.setBrush(dome);
        // Qt counts angles in sixteenths of a degree, so this is the upper half of an ellipse 24
        // high: a dome 12 high whose flat side lies on the bottom of the area.
        painter.drawChord(QRectF(panel.center().x() - 30, area.bottom() - 12, 60, 24), 0, 180 * 16);
    } else if (theme.lidBack == Theme::LidBack::cube) {
        painter.setBrush(qColor(theme.bezelEdge));
        painter.drawRect(QRectF(panel.center().x() - 14, panel.bottom(), 28, area.bottom() - panel.bottom()));
    }

    if (theme.bezelRim) {
        // Painted as a larger plate under the case. The case and its outline then cover the
        // middle, the outline reaching 1 outward, so a ring 2.5 wide stays visible.
        painter.setBrush(qColor(*theme.bezelRim));
        painter.drawRoundedRect(panel.adjusted(-3.5, -3.5, 3.5, 3.5), radius + 3, radius + 3);
    }
    painter.setBrush(qColor(theme.bezel));
    painter.setPen(QPen(qColor(theme.bezelEdge), 2));
    painter.drawRoundedRect(panel, radius, radius);
    painter.setPen(Qt::NoPen);

    QRectF screen = panel.adjusted(t, t, -t, -t - chinHeight);
    // This case is narrow and tall, so the width is held to 5:4 of the height. The line after it
    // centres the screen again; for the other cases, already centred, that changes nothing.
    if (theme.lidBack == Theme::LidBack::compactMac) screen.setWidth(std::min(screen.width(), screen.height() * 1.25));
    screen.moveLeft(panel.center().x() - screen.width() / 2);
    drawScreen(painter, screen, theme);
    drawCamera(painter, panel, screen, theme);
    // The band works out as chinHeight + t / 2 - 2 high. With a bezel thickness of 8, t is 4, so a
    // chin of 10 gives a band of 10, and no chin gives 0, which drawChin skips.
    const QRectF chin(panel.left() + 4, screen.bottom() + 2, panel.width() - 8,
                      panel.bottom() - t * 0.5 - screen.bottom() - 2);
    drawChin(painter, chin, theme);
    painter.restore();
}

// ---- the deck ---------------------------------------------------------------

struct Key {
    // A width relative to the other keys of the row, not a length: drawKeyboard scales each row to
    // fill the board.
    double units;
    bool modifier = false;
    const char* legend = "";
    const char* symbol = "";  // drawn instead of the legend on looks with symbol legends
};

// A key has one role at most: caps adds a light, pressed changes the fill, and lock puts the lock
// symbol in place of a legend.
enum class Special { none, caps, pressed, lock };

// Draws by the name in the theme, with sizes taken from the key's shorter side so that the symbol
// fits a flat key. No name at all is a case of its own and differs from an unknown name, which
// ends in the last branch.
void drawLockKeySymbol(QPainter& painter, const QRectF& key, const Theme& theme) {
    const QColor ink = qColor(theme.keyLegend);
    const QPointF c = key.center();
    const double s = std::min(key.width(), key.height()) * 0.32;
    painter.save();
    painter.setPen(QPen(ink, 0.9));
    painter.setBrush(Qt::NoBrush);
    if (!theme.lockKeySymbol) {
        // Touch ID: a sensor ring where the lock key would be.
        painter.drawEllipse(c, s * 1.2, s * 1.2);
        painter.drawEllipse(c, s * 0.6, s * 0.6);
    } else if (*theme.lockKeySymbol == "power") {
        // Starts at 120 degrees and runs 300 counter-clockwise to 60, which leaves a gap of 60
        // degrees centred on the top. The upright line goes through that gap.
        painter.drawArc(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s), 120 * 16, 300 * 16);
        painter.drawLine(QPointF(c.x(), c.y() - s * 1.2), QPointF(c.x(), c.y()));
    } else if (*theme.lockKeySymbol == "eject") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        QPolygonF triangle;
        triangle << QPointF(c.x(), c.y() - s) << QPointF(c.x() + s, c.y() + s * 0.2)
                 << QPointF(c.x() - s, c.y() + s * 0.2);
        painter.drawPolygon(triangle);
        painter.drawRect(QRectF(c.x() - s, c.y() + s * 0.5, 2 * s, s * 0.35));
    } else {
        // "lock", and any other name: a padlock.
        painter.setBrush(ink);
        painter.setPen(Qt::NoPen);
        painter.drawRect(QRectF(c.x() - s * 0.8, c.y() - s * 0.1, s * 1.6, s * 1.1));
        painter.setPen(QPen(ink, 0.9));
        painter.setBrush(Qt::NoBrush);
        // The upper half of an ellipse makes the shackle. Its ends lie 0.15 s above the centre and
        // the body begins at 0.1 s above it, so with the width of the pen they join.
        painter.drawArc(QRectF(c.x() - s * 0.55, c.y() - s * 0.9, s * 1.1, s * 1.5), 0, 180 * 16);
    }
    painter.restore();
}

// Paints one key from the bottom up: shadow, side, top, then symbol or legend and light. It
// changes pen, brush and font without saving them; the restore in drawDeck undoes that. The
// rectangle comes by value because a sculpted key shrinks it on the way.
void drawKey(QPainter& painter, QRectF rect, const Key& key, Special special, bool functionRow, double unit,
             const Theme& theme, const SheetFonts& fonts) {
    const double radius = theme.keyCornerRadius * unit;
    // Later choices win: the function row's fill replaces the normal or modifier fill, so it also
    // applies to esc, and the pressed fill replaces both.
    QColor fill = qColor(key.modifier ? theme.keyModifierFill : theme.keyFill);
    if (functionRow && theme.functionKeyFill) fill = qColor(*theme.functionKeyFill);
    if (special == Special::pressed) fill = qColor(theme.keyPressed);

    if (theme.keyShadow) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 70));
        painter.drawRoundedRect(rect.translated(0, 0.9), radius, radius);
    }
    if (theme.keyDepth > 0) {
        // A sculpted key: its side shows below a smaller top.
        const double depth = std::min(theme.keyDepth * unit * 1.6, rect.height() * 0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.keySide ? qColor(*theme.keySide) : fill.darker(130));
        painter.drawRoundedRect(rect, radius, radius);
        // From here on the rectangle is the top face, so border, legend and light land on it and
        // not on the side. With a unit of 12.5 and a key depth of 0.1, depth is 2: the top ends 2
        // higher and is 0.7 narrower on each side. The cap above leaves at least 60% of the
        // height.
        rect = rect.adjusted(depth * 0.35, 0, -depth * 0.35, -depth);
    }
    painter.setBrush(fill);
    painter.setPen(theme.keyBorder ? QPen(qColor(*theme.keyBorder), 0.8) : Qt::NoPen);
    painter.drawRoundedRect(rect, radius, radius);

    if (special == Special::lock) {
        drawLockKeySymbol(painter, rect, theme);
        return;
    }
    // Keys without a symbol, such as esc and fn, keep their word even on looks with symbol
    // legends. An empty text, as on the space bar, draws nothing.
    const char* text = theme.symbolLegends && *key.symbol ? key.symbol : key.legend;
    if (*text) {
        // The arrows are not marked as modifiers, so they get the larger size like the letters;
        // words such as "shift" need the smaller one to fit.
        const bool letter = !key.modifier && !functionRow;
        painter.setPen(qColor(theme.keyLegend));
        painter.setFont(fontOf(fonts, theme.legendFont, letter ? unit * 0.55 : unit * 0.36));
        painter.drawText(rect, Qt::AlignCenter, QString::fromUtf8(text));
    }
    if (special == Special::caps) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(qColor(theme.keyLatched));
        painter.drawEllipse(QPointF(rect.left() + rect.width() * 0.2, rect.top() + rect.height() * 0.28), 1.3, 1.3);
    }
}

void drawKeyboard(QPainter& painter, const QRectF& board, const Theme& theme, const SheetFonts& fonts) {
    // Each row adds up to 14.5 units, for example 1.8 + 11 + 1.7 in the row of caps. The loop
    // below picks its special keys by position in this table, so moving a row or a key means
    // changing those numbers too.
    const std::vector<std::vector<Key>> rows{
        {{1.5, true, "esc"}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}},
        {{1, false, "`"}, {1, false, "1"}, {1, false, "2"}, {1, false, "3"}, {1, false, "4"}, {1, false, "5"},
         {1, false, "6"}, {1, false, "7"}, {1, false, "8"}, {1, false, "9"}, {1, false, "0"}, {1, false, "-"},
         {1, false, "="}, {1.5, true, "del", "\u232B"}},
        {{1.5, true, "tab", "\u21E5"}, {1, false, "Q"}, {1, false, "W"}, {1, false, "E"}, {1, false, "R"},
         {1, false, "T"}, {1, false, "Y"}, {1, false, "U"}, {1, false, "I"}, {1, false, "O"}, {1, false, "P"},
         {1, false, "["}, {1, false, "]"}, {1, false, "\\"}},
        {{1.8, true, "caps", "\u21EA"}, {1, false, "A"}, {1, false, "S"}, {1, false, "D"}, {1, false, "F"},
         {1, false, "G"}, {1, false, "H"}, {1, false, "J"}, {1, false, "K"}, {1, false, "L"}, {1, false, ";"},
         {1, false, "'"}, {1.7, true, "return", "\u21A9"}},
        {{2.3, true, "shift", "\u21E7"}, {1, false, "Z"}, {1, false, "X"}, {1, false, "C"}, {1, false, "V"},
         {1, false, "B"}, {1, false, "N"}, {1, false, "M"}, {1, false, ","}, {1, false, "."}, {1, false, "/"},
         {2.2, true, "shift", "\u21E7"}},
        {{1, true, "fn"}, {1, true, "ctrl", "\u2303"}, {1, true, "opt", "\u2325"}, {1.25, true, "cmd", "\u2318"},
         {5.0}, {1.25, true, "cmd", "\u2318"}, {1, true, "opt", "\u2325"}, {1, false, "\u25C0"}, {1, false, "\u25BC"},
         {1, false, "\u25B6"}},
    };
    // Radius, gap, depth and font size all follow from this unit, so the keys keep their
    // proportions when side speakers make the board narrower.
    const double unit = board.width() / 15.0;
    const double gap = theme.keyGap * unit;
    const double functionHeight = unit * 0.6;
    // Six gaps are taken off though only five lie between the six rows, so the last row ends one
    // gap above the bottom of the board.
    const double rowHeight = (board.height() - functionHeight - gap * 6) / 5.0;

    if (theme.keyboardWell) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(qColor(*theme.keyboardWell));
        painter.drawRoundedRect(board.adjusted(-2.5, -2.5, 2.5, 2.5), 3, 3);
    }
    double y = board.top();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        double units = 0;
        for (const auto& key : row) units += key.units;
        // Each key's width below gives up one gap, but a row has one gap fewer than keys; adding a
        // gap to the board's width evens this out, and the last key ends exactly at the right
        // edge. With a board of 188 and a gap of 1.25, the scale is 189.25 / 14.5, about 13.05,
        // and a key of one unit is 11.8 wide.
        const double scale = (board.width() + gap) / units;
        const double height = r == 0 ? functionHeight : rowHeight;
        double x = board.left();
        for (std::size_t k = 0; k < row.size(); ++k) {
            const double width = row[k].units * scale - gap;
            Special special = Special::none;
            // The last key of the function row is the lock key. In the fourth row the first key is
            // caps, and the one at index 5, the G, shows what a pressed key looks like.
            if (r == 0 && k + 1 == row.size()) special = Special::lock;
            if (r == 3 && k == 0) special = Special::caps;
            if (r == 3 && k == 5) special = Special::pressed;
            drawKey(painter, QRectF(x, y, width, height), row[k], special, r == 0, unit, theme, fonts);
            x += width + gap;
        }
        y += height + gap;
    }
}

// Fills the deck on both sides of the pointing surface. The pad's rectangle gives the middle
// height for the grilles and the inner limits for the rests, so it has to match what
// drawPointingSurface paints.
void drawDecoration(QPainter& painter, const QRectF& deck, const QRectF& pad, const Theme& theme) {
    const QColor colour = qColor(theme.decorationColor);
    painter.save();
    painter.setPen(Qt::NoPen);
    const double midY = pad.center().y();
    switch (theme.decoration) {
        case Theme::Decoration::none: break;
        case Theme::Decoration::roundGrilles:
            painter.setBrush(colour);
            for (double side : {deck.left() + 14, deck.right() - 34})
                for (int row = 0; row < 3; ++row)
                    for (int col = 0; col < 5; ++col)
                        painter.drawEllipse(QPointF(side + col * 4.5, midY - 4.5 + row * 4.5), 1.4, 1.4);
            break;
        case Theme::Decoration::slotGrilles:
            painter.setBrush(colour);
            // Each slot is 20 wide, so the left group covers 14 to 34 from its edge and the right
            // group the same distances from the other.
            for (double side : {deck.left() + 14, deck.right() - 34})
                for (int row = 0; row < 4; ++row) painter.drawRect(QRectF(side, midY - 6 + row * 4, 20, 1.6));
            break;
        case Theme::Decoration::rainbowStripe: {
            // Four bands running off the deck's lower right edge.
            const std::array<QColor, 4> bands{QColor(0xD62828), QColor(0xF7B32B), QColor(0x2BA84A), QColor(0x1E88E5)};
            painter.save();
            painter.setClipRect(deck);
            for (std::size_t i = 0; i < bands.size(); ++i) {
                painter.setBrush(bands[i]);
                // The bands are 6 wide and lean 20 to the right over a height of 20, that is 45
                // degrees. The first starts 46 from the deck's right edge at the bottom, and the
                // last ends 2 from it at the top.
                const double x0 = deck.right() - 46 + static_cast<double>(i) * 6;
                QPolygonF band;
                band << QPointF(x0, deck.bottom()) << QPointF(x0 + 6, deck.bottom())
                     << QPointF(x0 + 6 + 20, deck.bottom() - 20) << QPointF(x0 + 20, deck.bottom() - 20);
                painter.drawPolygon(band);
            }
            painter.restore();
            break;
        }
        case Theme::Decoration::leatherRests:
            painter.setBrush(colour);
            // Each rest keeps 8 from the deck's edge and 8 from the pad, hence the 16. On a deck
            // 208 wide with a pad of 66 there are 71 on each side, so a rest is 55 wide.
            painter.drawRoundedRect(
                QRectF(deck.left() + 8, pad.top() - 2, pad.left() - deck.left() - 16, pad.height() + 4), 4, 4);
            painter.drawRoundedRect(
                QRectF(pad.right() + 8, pad.top() - 2, deck.right() - pad.right() - 16, pad.height() + 4), 4, 4);
            break;
    }
    painter.restore();
}

// Paints the ball or pad, and a button below it if the theme has one. The theme's scale asks for a
// size, but the height gives way when the space is too low; the width of a pad does not.
void drawPointingSurface(QPainter& painter, const QRectF& space, const Theme& theme) {
    const double scale = theme.trackpadScale;
    const double buttonHeight = theme.trackpadButton ? 5.0 : 0.0;
    const QColor fill = qColor(theme.trackpadFill);
    const QPen border(qColor(theme.trackpadBorder), 1.2);
    painter.save();
    painter.setPen(border);
    QRectF pad;
    if (theme.trackpadShape == Theme::TrackpadShape::ball) {
        // The 3 taken off covers the 1 above the ball and the 1.5 between ball and button. With a
        // button in a space H high, the ball may be H - 8 and the button ends at H - 0.5, still
        // inside.
        const double d = std::min(20.0 * scale, space.height() - buttonHeight - 3);
        pad = QRectF(space.center().x() - d / 2, space.top() + 1, d, d);
        // The bright point lies up and to the left of the middle, which makes the disc look round.
        QRadialGradient ball(pad.center() - QPointF(d * 0.2, d * 0.2), d * 0.7);
        ball.setColorAt(0, fill.lighter(150));
        ball.setColorAt(1, fill);
        painter.setBrush(ball);
        painter.drawEllipse(pad);
    } else {
        const double h = std::min(24.0 * scale, space.height() - buttonHeight - 3);
        const double w = 66.0 * scale;
        pad = QRectF(space.center().x() - w / 2, space.top() + 1, w, h);
        const double radius = theme.trackpadShape == Theme::TrackpadShape::pill ? h / 2 : 3;
        painter.setBrush(fill);
        painter.drawRoundedRect(pad, radius, radius);
    }
    if (theme.trackpadButton) {
        // At least 30, because a ball of 20 would otherwise get a button too narrow to look like
        // one. A pad of 66 gets a button of its own width.
        const double w = std::max(pad.width(), 30.0);
        painter.setBrush(fill.darker(112));
        painter.drawRoundedRect(QRectF(pad.center().x() - w / 2, pad.bottom() + 1.5, w, buttonHeight), 2, 2);
    }
    painter.restore();
}

// The body comes first, then speakers, keyboard, decoration and pointing surface on top of it. The
// board takes 60% of the height, and what is left below it, less small margins, goes to the
// pointing surface.
void drawDeck(QPainter& painter, const QRectF& deck, const Theme& theme, const SheetFonts& fonts) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(deck.topLeft(), deck.bottomLeft());
    body.setColorAt(0, qColor(theme.deckTop));
    body.setColorAt(1, qColor(theme.deckBottom));
    painter.setBrush(body);
    painter.setPen(QPen(qColor(theme.deckEdge), 1.5));
    painter.drawRoundedRect(deck, 6, 6);

    const QColor speakerColour = theme.speakerColor ? qColor(*theme.speakerColor) : qColor(theme.deckEdge);
    // Speakers at the sides or the top need room, so the board moves in from 10 to 22 or down from
    // 6 to 12.
    const double side = theme.speakers == Theme::Speakers::sides ? 22 : 10;
    const double top = theme.speakers == Theme::Speakers::top ? 12 : 6;
    const QRectF board(deck.left() + side, deck.top() + top, deck.width() - 2 * side, deck.height() * 0.6);
    if (theme.speakers == Theme::Speakers::sides) {
        // Each grille is 13 wide, from 5 to 18 off the deck's edge, which leaves 4 before the
        // board at 22. The right one mirrors it.
        grille(painter, QRectF(deck.left() + 5, board.top(), side - 9, board.height()), speakerColour);
        grille(painter, QRectF(board.right() + 4, board.top(), side - 9, board.height()), speakerColour);
    } else if (theme.speakers == Theme::Speakers::top) {
        // In a strip 6 high a pitch of 2.5 gives two rows of dots, at 1.25 and 3.75.
        grille(painter, QRectF(board.left(), deck.top() + 3, board.width(), 6), speakerColour, 2.5);
    }
    drawKeyboard(painter, board, theme, fonts);

    const QRectF space(deck.left(), board.bottom() + 4, deck.width(), deck.bottom() - board.bottom() - 6);
    // The same base widths, 20 and 66, stand in drawPointingSurface and must change together with
    // these, or the decoration would overlap the pad or leave a gap. Only the width matches: the
    // height here is that of the space, not of the pad.
    const double padWidth = theme.trackpadShape == Theme::TrackpadShape::ball ? 20.0 : 66.0;
    const QRectF padArea(space.center().x() - padWidth * theme.trackpadScale / 2, space.top(),
                         padWidth * theme.trackpadScale, space.height() - 2);
    drawDecoration(painter, deck, padArea, theme);
    drawPointingSurface(painter, space, theme);
    painter.restore();
}

// ---- beside the computer: the lid's back and the mouse ------------------------

void drawEmblem(QPainter& painter, const QPointF& c, double size, const Theme& theme, const SheetFonts& fonts) {
    const QColor colour = qColor(theme.emblemColor);
    painter.save();
    if (theme.lidGlow) {
        // Wider than the emblem and painted first, so the light shows around it. It fades to
        // transparent white rather than black, which keeps the rim from turning grey.
        QRadialGradient glow(c, size * 1.4);
        glow.setColorAt(0, QColor(255, 255, 255, 200));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(c, size * 1.4, size * 1.4);
    }
    QBrush ink(colour);
    switch (theme.emblemStyle) {
        case Theme::EmblemStyle::plain: break;
        case Theme::EmblemStyle::rainbow: {
            QLinearGradient bands(c.x(), c.y() - size, c.x(), c.y() + size);
            // Two stops per colour, at both ends of its band, make stripes instead of a smooth
            // blend. The second of the six holds from 0.167 to 0.332, and the next begins 0.001
            // later.
            for (std::size_t i = 0; i < rainbow.size(); ++i) {
                const double from = static_cast<double>(i) / rainbow.size();
                bands.setColorAt(from, rainbow[i]);
                bands.setColorAt(from + 1.0 / rainbow.size() - 0.001, rainbow[i]);
            }
            ink = QBrush(bands);
            break;
        }
        case Theme::EmblemStyle::frosted:
            // Adds a pale disc behind the emblem and leaves the ink as the plain colour. It
            // appears even when the theme has no emblem, as the glow does.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 70));
            painter.drawEllipse(c, size, size);
            break;
        case Theme::EmblemStyle::polished: {
            QLinearGradient shine(c.x() - size, c.y() - size, c.x() + size, c.y() + size);
            shine.setColorAt(0, colour.lighter(160));
            shine.setColorAt(0.5, colour);
            shine.setColorAt(1, colour.darker(140));
            ink = QBrush(shine);
            break;
        }
    }
    switch (theme.emblem) {
        case Theme::Emblem::velRings:
            painter.setBrush(Qt::NoBrush);
            // The pen takes the ink as a brush, so the rainbow and polished gradients also colour
            // outlines, here and in the monogram. The outer ring reaches 0.85 + 0.11 = 0.96 of the
            // size.
            painter.setPen(QPen(ink, size * 0.22));
            painter.drawEllipse(c, size * 0.85, size * 0.85);
            painter.drawEllipse(c, size * 0.4, size * 0.4);
            break;
        case Theme::Emblem::stripes:
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            for (int i = -1; i <= 1; ++i) {
                QPolygonF stripe;
                const double x = c.x() + i * size * 0.6;
                stripe << QPointF(x - size * 0.15, c.y() + size * 0.8) << QPointF(x + size * 0.15, c.y() + size * 0.8)
                       << QPointF(x + size * 0.45, c.y() - size * 0.8) << QPointF(x + size * 0.15, c.y() - size * 0.8);
                painter.drawPolygon(stripe);
            }
            break;
        case Theme::Emblem::monogram: {
            painter.setPen(QPen(ink, 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.save();
            // With the origin at the emblem's centre, the turn tilts frame and letter in place;
            // without the move they would swing around the painter's origin. The inner restore
            // takes back both.
            painter.translate(c);
            painter.rotate(-12);
            painter.drawRect(QRectF(-size * 0.8, -size * 0.8, size * 1.6, size * 1.6));
            QFont font(fonts.sansBold);
            font.setPixelSize(static_cast<int>(size * 1.1));
            painter.setFont(font);
            painter.drawText(QRectF(-size, -size, 2 * size, 2 * size), Qt::AlignCenter, "V");
            painter.restore();
            break;
        }
        case Theme::Emblem::none: break;
    }
    painter.restore();
}

void drawLidBack(QPainter& painter, const QRectF& lid, const Theme& theme, const SheetFonts& fonts) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(lid, 6, 6);
    // Keeps the fills and the finish inside the rounded corners until the outline is drawn.
    painter.setClipPath(shape);
    QLinearGradient body(lid.topLeft(), lid.bottomLeft());
    QColor top = qColor(theme.lidTop);
    QColor bottom = qColor(theme.lidBottom);
    if (theme.lidFinish == LidFinish::translucent) {
        checkerboard(painter, lid);
        // Replaces the alpha of the theme's own colours, so a translucent lid lets the pattern
        // through even when they are opaque.
        top.setAlphaF(0.7f);
        bottom.setAlphaF(0.7f);
    }
    body.setColorAt(0, top);
    body.setColorAt(1, bottom);
    painter.fillRect(lid, body);
    switch (theme.lidFinish) {
        case LidFinish::matte:
        case LidFinish::translucent: break;
        case LidFinish::gloss: {
            QPolygonF shine;
            // A slanting reflection: 55% of the lid's width at the top, narrowing to 25% at the
            // bottom.
            shine << lid.topLeft() << QPointF(lid.left() + lid.width() * 0.55, lid.top())
                  << QPointF(lid.left() + lid.width() * 0.25, lid.bottom()) << lid.bottomLeft();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 60));
            painter.drawPolygon(shine);
            break;
        }
        case LidFinish::brushed:
            painter.setPen(QPen(QColor(255, 255, 255, 28), 0.6));
            for (double y = lid.top() + 1; y < lid.bottom(); y += 1.7)
                painter.drawLine(QPointF(lid.left(), y), QPointF(lid.right(), y));
            break;
    }
    drawEmblem(painter, lid.center(), std::min(lid.width(), lid.height()) * 0.2, theme, fonts);
    // The outline is centred on the lid's edge, so the clip would take away its outer half. The
    // sleep light needs this too: its halo is centred 3 above the bottom with a radius of 5 and
    // reaches 2 below the lid.
    painter.setClipping(false);
    painter.setPen(QPen(qColor(theme.bezelEdge), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(lid, 6, 6);
    if (theme.sleepLight) {
        const QPointF light(lid.center().x(), lid.bottom() - 3);
        QRadialGradient halo(light, 5);
        halo.setColorAt(0, QColor(225, 240, 255, 255));
        halo.setColorAt(1, QColor(225, 240, 255, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(light, 5, 5);
    }
    painter.restore();
}

void drawMouse(QPainter& painter, const QPointF& centre, const Theme& theme) {
    // Leaves before any colour is worked out; the same case in the switch below is there only to
    // name every value. A mouse without a colour of its own takes that of the keys.
    if (theme.mouse == Theme::Mouse::none) return;
    const QColor body = theme.mouseColor ? qColor(*theme.mouseColor) : qColor(theme.keyFill);
    const QPen outline(body.darker(160), 1.2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(outline);
    painter.setBrush(body);
    switch (theme.mouse) {
        case Theme::Mouse::none: break;
        case Theme::Mouse::box: {
            const QRectF shape(centre.x() - 15, centre.y() - 22, 30, 44);
            painter.drawRoundedRect(shape, 4, 4);
            painter.drawLine(QPointF(shape.left() + 3, shape.top() + 14), QPointF(shape.right() - 3, shape.top() + 14));
            break;
        }
        case Theme::Mouse::twoButton: {
            const QRectF shape(centre.x() - 15, centre.y() - 22, 30, 44);
            painter.drawRoundedRect(shape, 9, 9);
            painter.drawLine(QPointF(shape.left(), shape.top() + 15), QPointF(shape.right(), shape.top() + 15));
            // Divides the part above the cross line into two buttons and stops there, so the palm
            // side stays whole.
            painter.drawLine(QPointF(shape.center().x(), shape.top()), QPointF(shape.center().x(), shape.top() + 15));
            break;
        }
        case Theme::Mouse::puck:
            painter.drawEllipse(centre, 20, 20);
            painter.setBrush(body.darker(115));
            painter.drawEllipse(QPointF(centre.x(), centre.y() - 9), 8, 5);
            break;
        case Theme::Mouse::oval:
            painter.drawEllipse(centre, 15, 23);
            painter.setPen(QPen(QColor(255, 255, 255, 120), 1.5));
            // A highlight inside the body, from 40 to 140 degrees and so centred on the top. The
            // pen is changed only after the body has its outline.
            painter.drawArc(QRectF(centre.x() - 11, centre.y() - 19, 22, 30), 40 * 16, 100 * 16);
            break;
    }
    painter.restore();
}

}  // namespace

// The computer takes a fixed 212 of the width and the column gets the rest less 10, so the area
// must be wider than 222. The font and pen set for the facts are not restored, so the caller finds
// them changed afterwards.
void drawLook(QPainter& painter, const QRectF& area, const Theme& theme, const SheetFonts& fonts) {
    const QRectF computer(area.left(), area.top(), 212, area.height());
    // In an area 250 high the housing runs from 4 to 130 and the deck from 133 to 249, which
    // leaves a small gap between them.
    const double housingHeight = computer.height() * 0.52;
    drawHousing(painter, QRectF(computer.left(), computer.top() + 4, computer.width(), housingHeight - 4), theme);
    drawDeck(painter, QRectF(computer.left() + 2, computer.top() + housingHeight + 3, computer.width() - 4,
                             computer.height() - housingHeight - 4),
             theme, fonts);

    const QRectF column(computer.right() + 8, area.top() + 6, area.right() - computer.right() - 10, area.height() - 6);
    drawLidBack(painter, QRectF(column.left(), column.top(), column.width(), column.width() * 0.7), theme, fonts);

    QFont small(fonts.sans);
    small.setPixelSize(9);
    painter.setFont(small);
    painter.setPen(QColor(0x505055));
    // Names what the picture cannot show or shows only faintly, such as the click style. Glow and
    // sleep light are listed only when the theme has them.
    QStringList facts{qText(rawValue(theme.lidBack)), qText(label(theme.lidFinish)), qText(rawValue(theme.clickStyle))};
    if (theme.lidGlow) facts << "glow";
    if (theme.sleepLight) facts << "sleep light";
    const QRectF factArea(column.left(), column.top() + column.width() * 0.7 + 4, column.width(), 48);
    painter.drawText(factArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, facts.join(" \u00B7 "));

    // Placed from the bottom of the column, not after the text. The tallest mouse, the oval,
    // reaches 23 below its centre and so stays 5 above the end.
    drawMouse(painter, QPointF(column.center().x(), column.bottom() - 28), theme);
}

// Paints a square for each colour, row by row from the top left, and returns the height used so
// that the caller can go on below. The 16 required colours come first in a fixed order, then those
// of the eight optional ones that are set, so the places of the later squares vary between themes.
double drawColourStrip(QPainter& painter, const QPointF& topLeft, double width, const Theme& theme) {
    std::vector<RGBA> colours{theme.bezel,        theme.bezelEdge,   theme.deckTop,         theme.deckBottom,
                              theme.deckEdge,     theme.keyFill,     theme.keyModifierFill, theme.keyPressed,
                              theme.keyLegend,    theme.keyLatched,  theme.trackpadFill,    theme.trackpadBorder,
                              theme.decorationColor, theme.lidTop,   theme.lidBottom,       theme.emblemColor};
    for (const auto& optional : {theme.keyBorder, theme.keyboardWell, theme.screenBorder, theme.speakerColor,
                                 theme.keySide, theme.bezelRim, theme.functionKeyFill, theme.mouseColor})
        if (optional) colours.push_back(*optional);

    const double size = 18;
    const double pitch = 22;
    // At least one, so a width below 22 gives a single column and the divisions below never divide
    // by zero. A width of 200 gives 9 squares per row.
    const int perRow = std::max(1, static_cast<int>(width / pitch));
    painter.save();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const QRectF square(topLeft.x() + static_cast<double>(static_cast<int>(i) % perRow) * pitch,
                            topLeft.y() + static_cast<double>(static_cast<int>(i) / perRow) * pitch, size, size);
        // Only colours that let something through get the pattern; under an opaque one it would be
        // covered anyway.
        if (colours[i].a < 1) checkerboard(painter, square);
        painter.fillRect(square, qColor(colours[i]));
        painter.setPen(QPen(QColor(0x9A9AA0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(square);
    }
    painter.restore();
    // Rounds up, so a partly filled row counts in full: with 9 per row, 16 colours take 2 rows and
    // 24 take 3. The result, 44 or 66, includes the gap of 4 after the last row.
    const int rows = (static_cast<int>(colours.size()) + perRow - 1) / perRow;
    return rows * pitch;
}

}  // namespace vel::tool
