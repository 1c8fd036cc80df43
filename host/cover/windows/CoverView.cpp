/*
 * Paints the cover's black surface and its centred notice. A changed state is stored and triggers
 * a repaint, and the texts are worked out from that state and the clock at each paint. A
 * one-second timer therefore only has to ask for repaints to make the countdown move.
 */
#include "host/cover/windows/CoverView.hpp"

#include <QPainter>
#include <QPainterPath>

namespace vel {

namespace {

const QColor ink = QColor::fromRgbF(0.38f, 0.38f, 0.38f);
constexpr int spacing = 12;

QFont sizedFont(int pixels, QFont::Weight weight) {
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// A laptop with a phone beside it, drawn in thin lines.
void drawSymbol(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    // All positions scale with the box's height: screen 1.3, gap 0.3 and phone 0.4 end at 2.0
    // heights from the left.
    const qreal h = box.height();
    const QRectF screen(box.left(), box.top() + h * 0.05, h * 1.3, h * 0.75);
    painter.drawRoundedRect(screen, 3, 3);
    painter.drawLine(QPointF(screen.left() - h * 0.15, screen.bottom() + h * 0.12),
                     QPointF(screen.right() + h * 0.15, screen.bottom() + h * 0.12));
    const QRectF phone(screen.right() + h * 0.3, box.top() + h * 0.2, h * 0.4, h * 0.75);
    painter.drawRoundedRect(phone, 4, 4);
    painter.restore();
}

}  // namespace

CoverView::CoverView(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
    setAutoFillBackground(false);
    // Tells Qt that each paint covers all pixels, so nothing is erased first. The black fill in
    // `paintEvent` must stay for this to hold.
    setAttribute(Qt::WA_OpaquePaintEvent);
    countdown_.setInterval(1000);
    QObject::connect(&countdown_, &QTimer::timeout, this, [this] { update(); });
}

void CoverView::setState(const CoverState& state) {
    // An equal state leaves the running timer alone; restarting it on each repeated call could
    // keep putting off the next tick.
    if (state == state_) return;
    state_ = state;
    if (state_.phoneLeft && state_.locksAt) {
        countdown_.start();
    } else {
        countdown_.stop();
    }
    update();
}

void CoverView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);

    const auto text = coverText(state_, WallClock::now());
    const QFont titleFont = sizedFont(17, QFont::Medium);
    const QFont detailFont = sizedFont(13, QFont::Normal);
    const int symbolHeight = 34;
    const int titleHeight = QFontMetrics(titleFont).height();
    const int detailHeight = text.detail.empty() ? 0 : QFontMetrics(detailFont).height();
    // The detail and the gap above it count only when there is a detail, so the block stays
    // centred either way. With a title 20 high and a detail 16 high the total is 34 + 12 + 20 + 12
    // + 16 = 94, which starts at y = 493 on a screen 1080 high.
    const int total = symbolHeight + spacing + titleHeight + (detailHeight ? spacing + detailHeight : 0);
    int y = (height() - total) / 2;

    const qreal symbolWidth = symbolHeight * 2.1;
    drawSymbol(painter, QRectF((width() - symbolWidth) / 2, y, symbolWidth, symbolHeight));
    y += symbolHeight + spacing;

    painter.setPen(ink);
    painter.setFont(titleFont);
    painter.drawText(QRect(0, y, width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromStdString(text.title));
    y += titleHeight + spacing;
    if (detailHeight) {
        painter.setFont(detailFont);
        painter.drawText(QRect(0, y, width(), detailHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                         QString::fromStdString(text.detail));
    }
}

}  // namespace vel
