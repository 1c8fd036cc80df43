/*
 * Keeps one popup window around one HostMenuView and shows or hides it by toggle(). Opening caps
 * the view's height for the anchor's screen, then place() sizes the popup to the column and
 * positions it with popoverFrame(). Each hide passes through hideEvent() to closed(), whose time
 * the next toggle() checks.
 */
#include "host/shell/MenuPopover.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vel {

namespace {

constexpr auto reopenDebounce = std::chrono::milliseconds(300);
constexpr int screenMargin = 24;

}  // namespace

QRect popoverFrame(QRect anchor, QSize size, QRect available) {
    const bool topHalf = anchor.center().y() < available.center().y();
    int x = anchor.center().x() - size.width() / 2;
    // QRect's bottom() is the last row inside, so + 1 gives the first row under the anchor.
    int y = topHalf ? anchor.bottom() + 1 : anchor.top() - size.height();
    // With 1920 px available from 0 and a width of 340, x stops at 1580. The inner max keeps the
    // upper bound from falling under the lower one when the popover is larger than the room; it
    // then starts at the left or top edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {QPoint(x, y), size};
}

// Tells the popover each time it goes, whoever closed it.
class MenuPopover::Popup final : public QWidget {
public:
    explicit Popup(std::function<void()> onHide) : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint),
                                                   onHide_(std::move(onHide)) {}

protected:
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        if (onHide_) onHide_();
    }

private:
    std::function<void()> onHide_;
};

MenuPopover::MenuPopover(EngineModel& model, LoginItem& loginItem, bool showSettings, MenuActions actions,
                         std::function<TimePoint()> now)
    : now_(std::move(now)) {
    popup_ = std::make_unique<Popup>([this] { closed(); });
    popup_->setAccessibleName("Velmora Host");
    auto* layout = new QVBoxLayout(popup_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // A closePopover given by the caller is kept; it must be settled before the actions move into
    // the view.
    if (!actions.closePopover) actions.closePopover = [this] { close(); };
    view_ = new HostMenuView(model, loginItem, showSettings, std::move(actions));
    layout->addWidget(view_);
    // The column's height follows its content; an open popover follows the column.
    view_->onHeightChanged = [this](int) {
        // A hidden popover can wait, as toggle() places it before showing it.
        if (shown()) place();
    };
}

MenuPopover::~MenuPopover() = default;

bool MenuPopover::shown() const { return popup_->isVisible(); }

void MenuPopover::close() {
    if (shown()) popup_->hide();
}

void MenuPopover::closed() { closedAt_ = now_(); }

void MenuPopover::toggle(QRect anchor) {
    // Counted before the returns below, so clicks that close or are ignored count too.
    ++clicks_;
    if (shown()) return close();
    // A click on the icon can dismiss the popup before toggle() runs, which then finds it hidden.
    // Within 300 ms of the hide the click is taken as that dismissal and does not reopen it.
    if (closedAt_ && now_() - *closedAt_ <= reopenDebounce) return;

    anchor_ = anchor;
    QScreen* screen = anchorScreen();
    if (!screen) return;
    // Must precede place(), which reads the view's height.
    view_->setMaxHeight(screen->availableGeometry().height() - screenMargin);
    place();
    popup_->show();
    popup_->raise();
    popup_->activateWindow();
}

QScreen* MenuPopover::anchorScreen() const {
    QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    // An anchor whose centre lies on no screen falls back to the primary one, which is null when
    // there are no screens.
    return screen ? screen : QGuiApplication::primaryScreen();
}

void MenuPopover::place() {
    QScreen* screen = anchorScreen();
    if (!screen) return;
    const QSize size(HostMenuView::columnWidth, view_->height());
    popup_->setFixedSize(size);
    popup_->setGeometry(popoverFrame(anchor_, size, screen->availableGeometry()));
}

}  // namespace vel
