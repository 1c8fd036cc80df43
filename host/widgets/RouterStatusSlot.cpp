#include "host/widgets/RouterStatusSlot.hpp"

#include <QVBoxLayout>

namespace vel {

RouterStatusSlot::RouterStatusSlot(MakeView make, QWidget* parent) : QWidget(parent), make_(std::move(make)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
}

void RouterStatusSlot::setStatus(const PortMapperStatus& status) {
    if (shown_ == status) return;
    clear();
    shown_ = status;
    view_ = make_(status);
    layout()->addWidget(view_);
    view_->show();  // at once, not at the next turn of the loop (snapshots draw before it)
}

void RouterStatusSlot::clear() {
    shown_.reset();
    if (!view_) return;
    // The old view may hold the button whose click brought this change: it
    // leaves the slot now and is deleted once that click is over.
    layout()->removeWidget(view_);
    view_->hide();
    view_->setParent(nullptr);
    view_->deleteLater();
    view_ = nullptr;
}

}  // namespace vel
