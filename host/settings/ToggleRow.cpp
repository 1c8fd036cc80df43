/*
 * Joins a check box and a caption into one row, with two ways in. A click anywhere on the row ends
 * in the box's own `clicked` signal and so in `onToggle_`, while `setOn` changes the box silently.
 * The box alone holds the on/off state.
 */
#include "host/settings/ToggleRow.hpp"

#include "host/settings/SettingsWidgets.hpp"

#include <QCheckBox>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vel {

ToggleRow::ToggleRow(const QString& title, const QString& caption, std::function<void(bool)> onToggle,
                     QWidget* parent)
    : QWidget(parent), box_(new QCheckBox(title)), caption_(SettingsWidgets::plainLabel({})),
      onToggle_(std::move(onToggle)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);
    column->addWidget(box_);
    caption_->setContentsMargins(24, 0, 0, 0);
    SettingsWidgets::caption(caption_);
    SettingsWidgets::secondary(caption_);
    // Clicks on the caption fall through to the row, where `mouseReleaseEvent` handles them.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(caption_);
    setCaption(caption);
    // clicked, unlike toggled, comes only from the user.
    QObject::connect(box_, &QCheckBox::clicked, this, [this](bool on) {
        if (onToggle_) onToggle_(on);
    });
}

void ToggleRow::setOn(bool on) {
    // Also silences `toggled`, for listeners that connected through `box()`.
    const QSignalBlocker blocker(box_);
    box_->setChecked(on);
}

bool ToggleRow::isOn() const { return box_->isChecked(); }

void ToggleRow::setCaption(const QString& caption) {
    caption_->setText(caption);
    // A hidden label takes no space in the layout, so an empty caption leaves no gap.
    caption_->setVisible(!caption.isEmpty());
}

void ToggleRow::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the row before release flips nothing.
    if (event->button() == Qt::LeftButton && box_->isEnabled() && rect().contains(event->position().toPoint())) {
        box_->click();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace vel
