/*
 * Keeps one window and swaps its content: a change in the engine's state or in the Downloads
 * answer builds a fresh `SetupView` from `content()`. The window owns the current view through its
 * layout, and `view_` remembers which one to replace.
 */
#include "host/shell/SetupWindow.hpp"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QVBoxLayout>

namespace vel {

SetupWindow::SetupWindow(EngineModel& model, std::shared_ptr<DownloadsAccess> downloads, SetupView::Actions actions)
    : model_(model), downloads_(std::move(downloads)), actions_(std::move(actions)) {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window_->setWindowTitle("Set Up Velmora Host");
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window takes its size from the view, so it follows as hints come and go.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto done = actions_.done;
    // Wrapped before the first `rebuild()`, because each view gets its own copy of these actions.
    actions_.done = [this, done] {
        if (done) done();
        window_->hide();
    };
    rebuild();
    modelWatch_ = model_.onChange([this](const EngineSnapshot&) { rebuild(); });
    if (downloads_) downloadsWatch_ = downloads_->state.subscribe([this](DownloadsAccess::State) { rebuild(); });
}

SetupWindow::~SetupWindow() = default;

SetupContent SetupWindow::content() const {
    // Without a `DownloadsAccess` the answer stays `notAsked`, so `allSet()` can't become true.
    const auto state = model_.state();
    return {state.screenRecordingGranted, state.accessibilityGranted,
            downloads_ ? downloads_->state.get() : DownloadsAccess::State::notAsked};
}

void SetupWindow::rebuild() {
    if (view_) {
        // The old view may be running the click that led here: it leaves the
        // window now and goes once the click is over.
        window_->layout()->removeWidget(view_);
        view_->hide();
        view_->setParent(nullptr);
        view_->deleteLater();
    }
    view_ = new SetupView(content(), actions_);
    window_->layout()->addWidget(view_);
}

void SetupWindow::show() {
    // Read before showing, so a window already open stays where the user put it. On a free area of
    // 1920 by 1080 at the origin, a 480 by 600 window goes to (959 - 239, 539 - 299), which is
    // (720, 240).
    const bool first = !window_->isVisible();
    window_->show();
    if (first) window_->move(window_->screen()->availableGeometry().center() - window_->rect().center());
    window_->raise();
    window_->activateWindow();
}

}  // namespace vel
