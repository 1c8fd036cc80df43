/*
 * Supplies the labels, fonts, colours, icons and panels from which the settings panes are built.
 * The free functions either create a widget for the caller to lay out or restyle an existing one
 * by changing a copy of its font or palette and setting it back. Symbols are drawn in a given
 * colour, and symbolSquare puts them in white on a tinted square for both icons and SymbolSquare.
 * StatusTile builds on Card, adding its own rows to the card's content layout and an optional
 * click action.
 */
#include "host/settings/SettingsWidgets.hpp"

#include "host/widgets/Symbols.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel {

namespace SettingsWidgets {

QColor color(Tint tint) {
    switch (tint) {
    case Tint::blue:
        return QColor(0x0A, 0x84, 0xFF);
    case Tint::orange:
        return QColor(0xFF, 0x9F, 0x0A);
    case Tint::teal:
        return QColor(0x30, 0xB0, 0xC7);
    case Tint::indigo:
        return QColor(0x5E, 0x5C, 0xE6);
    case Tint::gray:
        return QColor(0x8E, 0x8E, 0x93);
    case Tint::green:
        return QColor(0x30, 0xD1, 0x58);
    }
    // Reached only by a value outside the listed tints; the switch has no default.
    return Qt::gray;
}

// The page follows the pane's width, so wrapped labels reflow instead of scrolling sideways. The
// layout is put on the page before setWidget, an order QScrollArea requires for the page to be
// sized by it.
QVBoxLayout* scrollingForm(QScrollArea& pane) {
    pane.setWidgetResizable(true);
    pane.setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* form = new QVBoxLayout(page);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(16);
    pane.setWidget(page);
    return form;
}

// Looks the text up in the "Settings" context and returns the English text itself when there is no
// translation. Translation entries must use that same context to be found.
QString tr(const char* english) { return QCoreApplication::translate("Settings", english); }
// Copies the view into a string first, because translate needs a terminating zero and a view need
// not have one.
QString tr(std::string_view english) { return tr(std::string(english).c_str()); }

// Sets the plain format explicitly, because a QLabel otherwise guesses from the text whether it is
// markup. A device name containing tags then shows them as typed.
QLabel* plainLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(text));
    label->setWordWrap(true);
    return label;
}

QLabel* textLabel(const char* english, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(tr(english));
    label->setWordWrap(true);
    return label;
}

// Qt reports a point size of -1 for a font sized in pixels, which picks the second branch. A 10
// point font becomes 8.5 points; a 13 pixel font becomes 1105 / 100 = 11 pixels by integer
// division. A 1 pixel font would come to 0, which Qt does not accept, so 1 is the floor.
QFont captionFont(QFont font) {
    // The stable look sizes its font in pixels, a desktop in points.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    else
        font.setPixelSize(std::max(1, font.pixelSize() * 85 / 100));
    return font;
}

void caption(QWidget* widget) { widget->setFont(captionFont(widget->font())); }

void headline(QWidget* widget) { bold(widget); }

// Gives the widget's text the palette's placeholder colour. It overwrites the same role as tinted
// does, so whichever is called last wins.
void secondary(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    widget->setPalette(palette);
}

// A pointSize of 0, the default, keeps the present size, whether that was set in points or pixels.
void bold(QWidget* widget, int pointSize) {
    QFont font = widget->font();
    font.setBold(true);
    if (pointSize > 0) font.setPointSize(pointSize);
    widget->setFont(font);
}

// Puts the caller's label into the row's layout, so the row becomes its parent and deletes it. The
// label takes all the spare width, leaving the symbol at its own size.
QWidget* symbolRow(std::string_view symbol, const QColor& color, QLabel* text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::pixmap(symbol, 16, color));
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

QLabel* tinted(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QString shortTime(Date date) { return QString::fromStdString(SettingsRules::shortTime(date)); }

// For a size of 28 the corner radius is 7.28 and the symbol is asked for at 14, then drawn at (28
// - 14) / 2 = 7 from the left and top. If there is no drawing for the symbol, the coloured square
// is returned alone.
QPixmap symbolSquare(std::string_view symbol, Tint tint, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined, so it is cleared first; the corners outside the
    // rounded path stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = color(tint);
    QLinearGradient gradient(0, 0, 0, size);
    gradient.setColorAt(0, base.lighter(115));
    gradient.setColorAt(1, base);
    QPainterPath path;
    const qreal radius = 0.26 * size;
    path.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.fillPath(path, gradient);
    const int inner = size / 2;
    const QPixmap drawing = Symbols::pixmap(symbol, inner, Qt::white);
    if (!drawing.isNull()) painter.drawPixmap((size - inner) / 2, (size - inner) / 2, drawing);
    return pixmap;
}

}  // namespace SettingsWidgets

// Keeps the symbol's name as its own string, since painting happens long after the caller's view
// may have ended.
SymbolSquare::SymbolSquare(std::string_view symbol, Tint tint, int size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), tint_(tint), size_(size) {
    setFixedSize(size, size);
}

void SymbolSquare::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, SettingsWidgets::symbolSquare(symbol_, tint_, size_));
}

Card::Card(QWidget* parent) : QFrame(parent), content_(new QVBoxLayout(this)) {
    content_->setContentsMargins(16, 16, 16, 16);
    content_->setSpacing(8);
    content_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The 1 pixel line is centred on the path, so half a pixel of inset keeps it inside the widget
    // and on whole pixels. For a width of 100 the path runs from 0.5 to 99.5 and the line covers 0
    // to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, palette().color(QPalette::Base));
    QColor line = palette().color(QPalette::Mid);
    line.setAlphaF(0.6f);
    painter.setPen(QPen(line, 1));
    painter.drawPath(path);
}

// An empty action makes the tile a plain display: no chevron, no hand cursor, and clicks go on to
// the base class. The margins and spacing set here replace those of Card.
StatusTile::StatusTile(std::string_view symbol, Tint tint, const char* title, const std::string& value,
                       std::function<void()> action, QWidget* parent)
    : Card(parent), action_(std::move(action)) {
    content()->setContentsMargins(14, 14, 14, 14);
    content()->setSpacing(10);
    setMinimumHeight(104);
    setMinimumWidth(140);
    auto* top = new QHBoxLayout;
    top->addWidget(new SymbolSquare(symbol, tint, 28));
    top->addStretch();
    if (action_) {
        auto* chevron = new QLabel;
        chevron->setPixmap(Symbols::pixmap("chevron.right", 12, palette().color(QPalette::PlaceholderText)));
        top->addWidget(chevron);
        setCursor(Qt::PointingHandCursor);
    }
    content()->addLayout(top);
    auto* titleLabel = SettingsWidgets::textLabel(title);
    SettingsWidgets::caption(titleLabel);
    SettingsWidgets::secondary(titleLabel);
    auto* valueLabel = SettingsWidgets::plainLabel(value);
    SettingsWidgets::bold(valueLabel);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(titleLabel);
    texts->addWidget(valueLabel);
    content()->addLayout(texts);
    content()->addStretch();
}

// Acts on release and only inside the tile, so dragging off before letting go cancels the click.
// Returns straight after the action without touching the tile again.
void StatusTile::mouseReleaseEvent(QMouseEvent* event) {
    if (action_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        auto action = action_;  // the tile may go with the pane the action opens
        action();
        return;
    }
    Card::mouseReleaseEvent(event);
}

}  // namespace vel
