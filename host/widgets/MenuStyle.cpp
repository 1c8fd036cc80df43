/*
 * Gives the widgets their shared look: fonts by style, labels, a symbol beside a label, and a
 * divider. label() builds on qt() for the text and font() for the size. The widgets come without a
 * parent, so the caller owns them until a layout or parent takes them.
 */
#include "host/widgets/MenuStyle.hpp"

#include "host/widgets/Symbols.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPalette>

namespace vel::MenuStyle {

// A string_view need not end in a null byte, so the length goes along explicitly.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QFont font(Text style) {
    QFont f;
    switch (style) {
    case Text::headline: f.setPixelSize(14), f.setBold(true); break;
    case Text::subheadline: f.setPixelSize(12); break;
    case Text::boldSubheadline: f.setPixelSize(12), f.setBold(true); break;
    case Text::body: f.setPixelSize(13); break;
    case Text::caption: f.setPixelSize(11); break;
    case Text::boldCaption: f.setPixelSize(11), f.setBold(true); break;
    case Text::caption2: f.setPixelSize(10); break;
    }
    return f;
}

QLabel* label(std::string_view text, Text style, bool secondary, bool wraps) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setText(qt(text));
    l->setFont(font(style));
    l->setWordWrap(wraps);
    if (secondary) {
        QPalette palette = l->palette();
        // QLabel paints its text with WindowText; borrowing the placeholder colour mutes it while
        // following the current theme.
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        l->setPalette(palette);
    }
    return l;
}

void setText(QLabel* label, std::string_view text) {
    const QString value = qt(text);
    // An unchanged text leaves the label alone, so frequent refreshes cost no new layout.
    if (label->text() != value) label->setText(value);
}

QWidget* symbolLabel(std::string_view symbol, const QColor& tint, QLabel* text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::pixmap(symbol, 14, tint));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    // Adding both labels to the layout makes the row their parent; the stretch of 1 gives the text
    // all the spare width.
    layout->addWidget(text, 1);
    return row;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace vel::MenuStyle
