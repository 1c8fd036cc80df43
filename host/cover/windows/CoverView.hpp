#pragma once

#include "host/cover/windows/CoverText.hpp"

#include <QTimer>
#include <QWidget>

namespace vel {

// The black cover with its dim notice in the middle: what someone at the
// computer sees while a phone is in control. Main thread only.
class CoverView final : public QWidget {
public:
    explicit CoverView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void setState(const CoverState& state);
    const CoverState& state() const { return state_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CoverState state_;
    // Refreshes the countdown every second while there is one.
    QTimer countdown_;
};

}  // namespace vel
