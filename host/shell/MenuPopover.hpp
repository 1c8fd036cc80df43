#pragma once

#include "host/shell/HostMenuView.hpp"
#include "kit/base/Queue.hpp"

#include <QRect>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vel {

// Where the popover goes: under the anchor when the anchor is in the top
// half of its screen, else above it, kept inside the screen's free area.
// Pure, in Qt's coordinates.
QRect popoverFrame(QRect anchor, QSize size, QRect available);

// The popover: one frameless popup, made once and reused, holding the
// column; a click outside closes it, with or without a window manager. A
// click within 0.3 s after any close does not reopen it, which absorbs the
// very click on the icon that closed it. Main thread only.
class MenuPopover {
public:
    MenuPopover(EngineModel& model, LoginItem& loginItem, bool showSettings, MenuActions actions,
                std::function<TimePoint()> now = [] { return SteadyClock::now(); });
    ~MenuPopover();

    // A click on the icon: closes an open popover, else opens it at
    // `anchor` (the icon's rectangle, or the pointer's point) on the screen
    // that holds it, unless it closed a moment ago.
    void toggle(QRect anchor);
    void close();
    bool shown() const;
    std::int64_t clicks() const { return clicks_; }

    QWidget* window() const { return popup_.get(); }
    HostMenuView& view() const { return *view_; }

private:
    class Popup;
    void closed();
    // The screen that holds the anchor, else the primary one (none without screens).
    QScreen* anchorScreen() const;
    // Sizes and places the popup after the column, under (or above) `anchor_`.
    void place();

    std::function<TimePoint()> now_;
    std::unique_ptr<QWidget> popup_;
    HostMenuView* view_ = nullptr;
    std::optional<TimePoint> closedAt_;
    QRect anchor_;
    std::int64_t clicks_ = 0;
};

}  // namespace vel
