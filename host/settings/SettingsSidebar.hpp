#pragma once

#include "host/model/EngineModel.hpp"

#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;

namespace vel {

// The item role that carries a row's badge text.
inline constexpr int badgeRole = Qt::UserRole + 1;

// Draws a sidebar row as usual and its badge, when it has one, as a capsule
// at the trailing edge.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The foot of the sidebar: a coloured dot, the computer's name and what it
// is doing. Follows the model. Main thread only; the model outlives it.
class SidebarStatusView final : public QWidget {
public:
    explicit SidebarStatusView(EngineModel& model, QWidget* parent = nullptr);

private:
    void render(const EngineSnapshot& state);

    QLabel* dot_;
    QLabel* name_;
    QLabel* status_;
    Published<EngineSnapshot>::Subscription subscription_;
};

}  // namespace vel
