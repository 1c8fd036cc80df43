#pragma once

#include "kit/reach/PortMapperStatus.hpp"

#include <QWidget>

#include <functional>
#include <optional>

namespace vel {

// A place in the popover or a settings pane for one of the router status
// views. Those views show one status each, so the slot makes a new one only
// when the status really changes: an unchanged status keeps its buttons
// under the pointer. Main thread only; the view belongs to the slot.
class RouterStatusSlot final : public QWidget {
public:
    using MakeView = std::function<QWidget*(const PortMapperStatus&)>;

    explicit RouterStatusSlot(MakeView make, QWidget* parent = nullptr);

    void setStatus(const PortMapperStatus& status);
    // Empty until the next status.
    void clear();

private:
    MakeView make_;
    std::optional<PortMapperStatus> shown_;
    QWidget* view_ = nullptr;
};

}  // namespace vel
