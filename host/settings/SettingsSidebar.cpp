/*
 * Draws the sidebar's row badges and the status area at its foot. The delegate reads a badge's
 * text from the item under badgeRole, so whoever fills the item model controls the badges and the
 * delegate keeps no state. The status view takes the model's current snapshot once, then renders
 * each later one, with SettingsRules choosing the dot's tint and the text.
 */
#include "host/settings/SettingsSidebar.hpp"

#include "host/model/SettingsRules.hpp"
#include "host/settings/SettingsWidgets.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vel {

namespace W = SettingsWidgets;

// Lets the base class draw the row first, so the capsule lies on top of it. A row with no badge
// data gives an empty string and is left as the base drew it.
void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const QString badge = index.data(badgeRole).toString();
    if (badge.isEmpty()) return;
    // The view uses the same painter for other rows, so the pen, brush, font and render hint are
    // put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = W::captionFont(option.font);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int height = metrics.height() + 2;
    // Never narrower than high, so a short badge becomes a circle. With a font height of 14 the
    // capsule is 16 high: a text 5 wide gives max(16, 15) = 16, and a text 20 wide gives 30.
    const int width = std::max(height, metrics.horizontalAdvance(badge) + 10);
    const QRect capsule(option.rect.right() - width - 8, option.rect.center().y() - height / 2, width, height);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option.palette.color(QPalette::Mid));
    painter->drawRoundedRect(capsule, height / 2.0, height / 2.0);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Base));
    painter->drawText(capsule, Qt::AlignCenter, badge);
    painter->restore();
}

// Keeps rows at least 32 high; a taller hint from the base class, such as for a large font, is
// kept.
QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 32));
    return size;
}

SidebarStatusView::SidebarStatusView(EngineModel& model, QWidget* parent)
    : QWidget(parent), dot_(new QLabel), name_(W::plainLabel({})), status_(W::plainLabel({})) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    dot_->setFixedSize(8, 8);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    name_->setWordWrap(false);
    status_->setWordWrap(false);
    name_->setObjectName("sidebarName");
    status_->setObjectName("sidebarStatus");
    W::caption(name_);
    W::bold(name_);
    W::caption(status_);
    W::secondary(status_);
    texts->addWidget(name_);
    texts->addWidget(status_);
    row->addLayout(texts, 1);
    render(model.state());
    subscription_ = model.onChange([this](const EngineSnapshot& state) { render(state); });
}

// A green dot is taken to mean that a session is active, and activeSession is then read without a
// check. SettingsRules::sidebarStatus must therefore give green only when there is one. For other
// tints the rule's own text is translated and shown.
void SidebarStatusView::render(const EngineSnapshot& state) {
    const auto status = SettingsRules::sidebarStatus(state);
    // The radius of 4 is half the label's fixed size of 8, which makes the square a circle; change
    // both together.
    dot_->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(W::color(status.dot).name()));
    name_->setText(QString::fromStdString(SettingsRules::plainName(state.hostName)));
    QString text;
    if (status.dot == Tint::green)
        text = W::tr("Connected: %1").arg(QString::fromStdString(SettingsRules::plainName(state.activeSession->deviceName)));
    else
        text = W::tr(status.text);
    status_->setText(text);
}

}  // namespace vel
