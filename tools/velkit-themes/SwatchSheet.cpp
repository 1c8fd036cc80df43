/*
 * Paints the catalogue's looks onto one tall PNG. The groups are first given places in wrapping
 * rows, which fixes the sheet's height, and only then is the image made. Painting goes from the
 * title to each group's frame, its header and its cells, with positions inside a group worked out
 * from its frame. Placing and painting share the layout constants and the group width sum, so a
 * change to either moves both.
 */
#include "SwatchSheet.hpp"

#include "LookDrawing.hpp"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <iostream>

namespace vel::tool {
namespace {

constexpr double margin = 20;
constexpr double cellWidth = 300;
constexpr double drawingHeight = 210;
// The drawing takes 210 of this and the texts with their gaps 58, which leaves 64 for the colour
// strip.
constexpr double cellHeight = 332;
constexpr double cellGap = 10;
constexpr double groupPadding = 8;
constexpr double groupGap = 14;
constexpr double headerHeight = 28;
constexpr double titleHeight = 44;
constexpr double sheetWidth = 1960;

// Loads a face from its file; the family name it gives, or a fallback name
// when the file is missing (Qt then picks what it has).
QString loadFont(const char* file, const char* fallback) {
    const int id = QFontDatabase::addApplicationFont(QString("/usr/share/fonts/truetype/dejavu/") + file);
    // A negative id means the face could not be loaded, so there are no families to ask for and
    // the fallback is used.
    const auto families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        std::cerr << "velkit-themes: " << file << " not found; install fonts-dejavu-core for stable pictures\n";
        return fallback;
    }
    return families.front();
}

// Sizes are in pixels, not points, so text keeps its proportion to the pixel layout whatever the
// resolution. Regular and bold files can give the same family name, so the flag is needed to pick
// the bold face.
QFont font(const QString& family, int pixels, bool bold = false) {
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Six looks give 6 * 300 + 5 * 10 + 2 * 8 = 1866, which fits the 1920 between the margins; seven
// give 2176, which does not. The count becomes a double first, so n - 1 cannot wrap round for an
// empty group.
double groupWidth(std::size_t looks) {
    const auto n = static_cast<double>(looks);
    return n * cellWidth + (n - 1) * cellGap + 2 * groupPadding;
}

struct Placed {
    // Points into the vector given to layOut, which must outlive this and stay unchanged.
    const Theme::Group* group;
    QPointF origin;
};

// Groups flow left to right and wrap to a new row when they do not fit.
std::vector<Placed> layOut(const std::vector<Theme::Group>& groups, double& height) {
    std::vector<Placed> placed;
    const double rowHeight = headerHeight + cellHeight + 2 * groupPadding;
    double x = margin;
    double y = margin + titleHeight;
    for (const auto& group : groups) {
        const double width = groupWidth(group.themes.size());
        // The first group of a row stays even when it is too wide, since moving down would only
        // leave an empty row. Of one-look groups, 316 wide, five fit: the fifth ends at 20 + 4 *
        // 330 + 316 = 1656, while a sixth would end at 1986, past 1940.
        if (x > margin && x + width > sheetWidth - margin) {
            x = margin;
            y += rowHeight + groupGap;
        }
        placed.push_back({&group, QPointF(x, y)});
        x += width + groupGap;
    }
    // y is still the top of the last row, so that row's height is added here; a single row gives
    // 64 + 376 + 20 = 460.
    height = y + rowHeight + margin;
    return placed;
}

void drawCell(QPainter& painter, const QPointF& origin, const Theme& theme, const SheetFonts& fonts) {
    drawLook(painter, QRectF(origin.x(), origin.y(), cellWidth, drawingHeight), theme, fonts);
    // The steps down are fixed, not measured from the text, so ids and strips line up across a row
    // whether or not a name wraps.
    double y = origin.y() + drawingHeight + 6;
    painter.setPen(QColor(0x1D1D1F));
    painter.setFont(font(fonts.sansBold, 12, true));
    const QRectF nameArea(origin.x() + 2, y, cellWidth - 4, 32);
    painter.drawText(nameArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromStdString(theme.fullName()));
    y += 34;
    painter.setPen(QColor(0x6E6E73));
    painter.setFont(font(fonts.mono, 10));
    painter.drawText(QRectF(origin.x() + 2, y, cellWidth - 4, 14), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString(theme.id));
    y += 18;
    drawColourStrip(painter, QPointF(origin.x() + 2, y), cellWidth - 4, theme);
}

// Title, then years and collection; narrower type when a one-look group
// would cut them off.
void drawGroupHeader(QPainter& painter, const QRectF& header, const Theme::Group& group, const SheetFonts& fonts) {
    const QString title = QString::fromStdString(group.title);
    const QString years =
        QString::fromStdString(group.years + "  \u00B7  " + std::string(rawValue(group.collection)));
    int size = 15;
    double titleWidth = 0;
    // Tries 15 pixels, then one less each time, and settles for 9 even if the line is still too
    // long. titleWidth keeps the value of the last size tried, the one drawn below, so the years
    // start 10 pixels after the title.
    for (;; --size) {
        titleWidth = QFontMetricsF(font(fonts.sansBold, size, true)).horizontalAdvance(title);
        const double yearsWidth = QFontMetricsF(font(fonts.sans, size - 2)).horizontalAdvance(years);
        if (titleWidth + 10 + yearsWidth <= header.width() || size <= 9) break;
    }
    painter.setPen(QColor(0x1D1D1F));
    painter.setFont(font(fonts.sansBold, size, true));
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setPen(QColor(0x6E6E73));
    painter.setFont(font(fonts.sans, size - 2));
    painter.drawText(header.adjusted(titleWidth + 10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, years);
}

}  // namespace

int paintSwatchSheet(const std::string& path, int argc, char** argv) {
    // The sheet needs fonts but no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform while this is constructed, so the variable must be set before it, and
    // the font database needs it, so fonts load after it.
    QGuiApplication application(argc, argv);
    const SheetFonts fonts{loadFont("DejaVuSans.ttf", "Sans"), loadFont("DejaVuSans-Bold.ttf", "Sans"),
                           loadFont("DejaVuSansMono.ttf", "Monospace"), loadFont("DejaVuSerif.ttf", "Serif")};

    // Kept until painting ends, because the placements point into it.
    const auto groups = Theme::groups();
    double height = 0;
    const auto placed = layOut(groups, height);

    QImage sheet(static_cast<int>(sheetWidth), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xE6E6EA));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    std::size_t looks = 0;
    for (const auto& group : groups) looks += group.themes.size();
    painter.setPen(QColor(0x1D1D1F));
    painter.setFont(font(fonts.sansBold, 22, true));
    painter.drawText(QRectF(margin, margin, sheetWidth - 2 * margin, titleHeight - 10),
                     Qt::AlignLeft | Qt::AlignVCenter, QString("Looks: %1 in %2 groups").arg(looks).arg(groups.size()));

    for (const auto& [group, origin] : placed) {
        const QRectF frame(origin.x(), origin.y(), groupWidth(group->themes.size()),
                           headerHeight + cellHeight + 2 * groupPadding);
        painter.setPen(QPen(QColor(0xC8C8CE), 1));
        painter.setBrush(QColor(0xF7F7F9));
        painter.drawRoundedRect(frame, 10, 10);

        const QRectF header(frame.left() + groupPadding + 4, frame.top() + 6, frame.width() - 2 * groupPadding - 8,
                            headerHeight - 6);
        drawGroupHeader(painter, header, *group, fonts);

        double x = frame.left() + groupPadding;
        for (const auto& theme : group->themes) {
            drawCell(painter, QPointF(x, frame.top() + headerHeight + groupPadding), theme, fonts);
            x += cellWidth + cellGap;
        }
    }
    // The painter must let go of the image before it is saved.
    painter.end();

    if (!sheet.save(QString::fromStdString(path), "PNG")) {
        std::cerr << "velkit-themes: cannot write " << path << '\n';
        return 1;
    }
    return 0;
}

}  // namespace vel::tool
