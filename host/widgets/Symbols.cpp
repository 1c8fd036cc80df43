/*
 * Draws named symbols from SVG fragments kept in a table. pixmap() looks up a name, svg() wraps
 * the fragment in a document and puts the colour in, and Qt's SVG renderer paints it on a
 * transparent square. icon() and appIcon() call pixmap() once per size, so each size is drawn from
 * the vectors instead of being scaled from another. Nothing but the table is kept between calls:
 * each pixmap is rendered anew.
 */
#include "host/widgets/Symbols.hpp"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

#include <map>
#include <string>

namespace vel::Symbols {

namespace {

// 24 × 24 drawings; "currentColor" takes the colour asked for.
const std::map<std::string_view, const char*>& drawings() {
    // Built on the first call and kept until the program ends. The keys are views of string
    // literals, which live as long as the program, so they cannot dangle. Each value holds only
    // the inside of an SVG document, in coordinates from 0 to 24. Parts drawn in white stay white
    // whatever colour is asked for, such as the arrow on the filled circle.
    static const std::map<std::string_view, const char*> table{
        {"macwindow", R"(<rect x="3" y="4" width="18" height="16" rx="2.5" fill="none" stroke="currentColor" stroke-width="1.8"/>
<line x1="3" y1="8.5" x2="21" y2="8.5" stroke="currentColor" stroke-width="1.8"/>)"},
        {"arrow.down.circle.fill", R"(<circle cx="12" cy="12" r="10" fill="currentColor"/>
<path d="M12 6.5v9M8 12l4 4 4-4" fill="none" stroke="white" stroke-width="2" stroke-linecap="round"/>)"},
        {"wifi", R"(<path d="M3 9.5a13 13 0 0 1 18 0M6 13a8.5 8.5 0 0 1 12 0M9 16.5a4 4 0 0 1 6 0" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"/>
<circle cx="12" cy="19.5" r="1.6" fill="currentColor"/>)"},
        {"globe", R"(<circle cx="12" cy="12" r="9" fill="none" stroke="currentColor" stroke-width="1.7"/>
<ellipse cx="12" cy="12" rx="4" ry="9" fill="none" stroke="currentColor" stroke-width="1.5"/>
<path d="M3 12h18M5 7h14M5 17h14" stroke="currentColor" stroke-width="1.3"/>)"},
        {"eye.slash", R"(<path d="M2 12s3.5-6 10-6 10 6 10 6-3.5 6-10 6S2 12 2 12z" fill="none" stroke="currentColor" stroke-width="1.7"/>
<circle cx="12" cy="12" r="3" fill="currentColor"/><line x1="4" y1="3" x2="20" y2="21" stroke="currentColor" stroke-width="1.9"/>)"},
        {"hand.raised", R"(<path d="M8 13V6a1.5 1.5 0 0 1 3 0v5V4.5a1.5 1.5 0 0 1 3 0V11V6a1.5 1.5 0 0 1 3 0v8c0 4-2.5 7-6 7s-5-2-6.5-5l-1.5-3a1.4 1.4 0 0 1 2.4-1.4z" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linejoin="round"/>)"},
        {"arrow.down.doc", R"(<path d="M6 2.5h8l4.5 4.5v14.5h-12.5z" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linejoin="round"/>
<path d="M12 9v8M8.8 14l3.2 3.2 3.2-3.2" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/>)"},
        {"iphone", R"(<rect x="6.5" y="2" width="11" height="20" rx="2.5" fill="none" stroke="currentColor" stroke-width="1.7"/>
<line x1="10.5" y1="4.8" x2="13.5" y2="4.8" stroke="currentColor" stroke-width="1.5" stroke-linecap="round"/>)"},
        {"xmark.circle", R"(<circle cx="12" cy="12" r="9" fill="none" stroke="currentColor" stroke-width="1.7"/>
<path d="M8.5 8.5l7 7M15.5 8.5l-7 7" stroke="currentColor" stroke-width="1.7" stroke-linecap="round"/>)"},
        {"icloud", R"(<path d="M7 18.5a4.5 4.5 0 0 1-.5-9A6 6 0 0 1 18 9a4.8 4.8 0 0 1-.5 9.5z" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linejoin="round"/>)"},
        {"exclamationmark.triangle.fill", R"(<path d="M12 2.5L22.5 20.5h-21z" fill="currentColor" stroke="currentColor" stroke-width="1.5" stroke-linejoin="round"/>
<path d="M12 9v5.5" stroke="white" stroke-width="2.2" stroke-linecap="round"/><circle cx="12" cy="17.5" r="1.3" fill="white"/>)"},
        {"laptopcomputer", R"(<rect x="4.5" y="5" width="15" height="10.5" rx="1.5" fill="none" stroke="currentColor" stroke-width="1.8"/>
<path d="M2 18.5h20" stroke="currentColor" stroke-width="2" stroke-linecap="round"/>)"},
        {"laptopcomputer.and.iphone", R"(<rect x="2.5" y="5" width="13" height="9.5" rx="1.3" fill="none" stroke="currentColor" stroke-width="1.7"/>
<path d="M1 17.5h13" stroke="currentColor" stroke-width="1.9" stroke-linecap="round"/>
<rect x="16.5" y="8" width="6" height="11" rx="1.5" fill="none" stroke="currentColor" stroke-width="1.6"/>)"},
        {"eye.slash.fill", R"(<path d="M2 12s3.5-6 10-6 10 6 10 6-3.5 6-10 6S2 12 2 12z" fill="currentColor"/>
<path d="M4 4l16 16" stroke="currentColor" stroke-width="2" stroke-linecap="round"/>)"},
        {"gearshape.fill", R"(<circle cx="12" cy="12" r="6.5" fill="none" stroke="currentColor" stroke-width="3.5" stroke-dasharray="2.6 2.5"/>
<circle cx="12" cy="12" r="5" fill="currentColor"/><circle cx="12" cy="12" r="2" fill="white"/>)"},
        {"exclamationmark", R"(<path d="M12 4v10" stroke="currentColor" stroke-width="3" stroke-linecap="round"/><circle cx="12" cy="19.5" r="1.8" fill="currentColor"/>)"},
        {"exclamationmark.triangle", R"(<path d="M12 3L22 20.5H2z" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linejoin="round"/>
<path d="M12 9.5v5" stroke="currentColor" stroke-width="1.9" stroke-linecap="round"/><circle cx="12" cy="17.5" r="1.1" fill="currentColor"/>)"},
        {"checkmark", R"(<path d="M4.5 12.5l5 5 10-11" fill="none" stroke="currentColor" stroke-width="2.8" stroke-linecap="round" stroke-linejoin="round"/>)"},
        {"plus", R"(<path d="M12 4.5v15M4.5 12h15" stroke="currentColor" stroke-width="2.8" stroke-linecap="round"/>)"},
        {"chevron.right", R"(<path d="M9 4.5l7.5 7.5L9 19.5" fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>)"},
        {"arrow.down", R"(<path d="M12 3.5v16M5.5 13l6.5 6.5 6.5-6.5" fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>)"},
        {"keyboard", R"(<rect x="2" y="6" width="20" height="12" rx="2" fill="none" stroke="currentColor" stroke-width="1.7"/>
<path d="M5.5 9.5h1M9 9.5h1M12.5 9.5h1M16 9.5h2M5.5 12.5h1M9 12.5h1M12.5 12.5h1M16 12.5h2M8 15.5h8" stroke="currentColor" stroke-width="1.5" stroke-linecap="round"/>)"},
    };
    return table;
}

// Replaces the word currentColor in the text itself, everywhere it occurs, before the renderer
// parses it. QColor(255, 149, 0) becomes #ff9500. The HexRgb form carries no alpha, so a
// translucent colour is drawn opaque.
QByteArray svg(const char* body, const QColor& color) {
    QByteArray text = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)") + body + "</svg>";
    return text.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
}

}  // namespace

// Lets a caller tell an unknown name apart without rendering anything.
bool has(std::string_view name) { return drawings().count(name) != 0; }

QPixmap pixmap(std::string_view name, int size, const QColor& color) {
    auto found = drawings().find(name);
    // Stops before painting, as a pixmap with no area cannot be painted on.
    if (found == drawings().end() || size <= 0) return {};
    QSvgRenderer renderer(svg(found->second, color));
    QPixmap image(size, size);
    // A new pixmap's content is undefined, so it has to be cleared before a drawing that does not
    // cover all of it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stretches the 24-unit drawing over the whole pixmap. At size 14 a unit is 14/24 of a pixel,
    // so a stroke of 1.8 comes out about 1.05 pixels wide; antialiasing keeps such thin lines
    // even.
    renderer.render(&painter);
    return image;
}

QIcon icon(std::string_view name, const QColor& color) {
    QIcon result;
    // For an unknown name each pixmap is null and QIcon skips it, so the result is a null icon.
    for (int size : {16, 24, 32, 48}) result.addPixmap(pixmap(name, size, color));
    return result;
}

QIcon appIcon() {
    // The laptop on a rounded square of the brand's blue: readable on light
    // and dark panels alike.
    QIcon result;
    // Every size gets its own background and laptop, with the proportions worked out from that
    // size.
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap image(size, size);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the painter's default pen would draw an outline around the square.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x6f, 0xeb));
        // The corner radius grows with the size: 0.22 of 64 is about 14 pixels, 0.22 of 16 about
        // 3.5.
        painter.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
        // The laptop takes three quarters of the square, in whole pixels. At 22, 66 / 4 rounds
        // down to 16 and the offset is (22 - 16) / 2 = 3; at 64 they are 48 and 8.
        const int inner = size * 3 / 4;
        const int offset = (size - inner) / 2;
        painter.drawPixmap(offset, offset, pixmap("laptopcomputer", inner, Qt::white));
        // Painting ends before the icon takes the pixmap, so the icon never shares an image that a
        // painter still has open.
        painter.end();
        result.addPixmap(image);
    }
    return result;
}

}  // namespace vel::Symbols
