#include "host/settings/RouterStatusSlot.hpp"

#include <QVBoxLayout>

namespace vel {

RouterStatusSlot::RouterStatusSlot(MakeView make, QWidget* parent) : QWidget(parent), make_(std::move(make)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
}

void RouterStatusSlot::setStatus(const PortMapperStatus& status) {
    if (shown_ == status) return;
    shown_ = status;
    // The old view may hold the button whose click brought this change.
    if (view_) {
        layout()->removeWidget(view_);
        view_->hide();
        view_->deleteLater();
    }
    view_ = make_(status);
    layout()->addWidget(view_);
}

}  // namespace vel
