/*
 * Makes the settings window on demand and ties it to the model. show() notes the section, forces
 * the activation policy and defers bringToFront(), which calls make() when there is no window.
 * Moves restart a single-shot timer; its timeout, a hide and destruction with a save pending all
 * end in saveFrame(). section_ answers for the section only until a window exists, then the window
 * does.
 */
#include "host/shell/MainWindow.hpp"

#include "host/widgets/Symbols.hpp"

#include <QAction>
#include <QByteArray>
#include <QKeySequence>
#include <QTimer>

namespace vel {

MainWindow::MainWindow(EngineModel& model, LoginItem& loginItem, MenuActions actions, MakeHostWindow makeWindow)
    : model_(model), loginItem_(loginItem), actions_(std::move(actions)), makeWindow_(std::move(makeWindow)) {
    frameSave_.setSingleShot(true);
    frameSave_.setInterval(frameSaveDelayMs);
    QObject::connect(&frameSave_, &QTimer::timeout, [this] { saveFrame(); });
}

MainWindow::~MainWindow() {
    // Quitting with the window open keeps its last move too.
    if (frameSave_.isActive()) saveFrame();
    // Comes after the save, which reads the window's geometry; with no window this deletes null,
    // which does nothing.
    delete window_.data();
}

void MainWindow::saveFrame() {
    frameSave_.stop();
    if (!window_) return;
    const auto frame = window_->saveGeometry().toBase64().toStdString();
    // The timer and a hide can both save the same frame, so an equal one is not written to the
    // model again.
    if (frame != model_.windowFrame()) model_.setWindowFrame(frame);
}

void MainWindow::show(std::optional<HostSection> section) {
    if (section) {
        section_ = section;
        if (window_) window_->select(section);
    }
    // Forced because a window about to be shown is not visible yet, and visible() alone would not
    // ask for the dock icon.
    updateActivationPolicy(true);
    QTimer::singleShot(0, [this] { bringToFront(); });
}

void MainWindow::bringToFront() {
    if (!window_) make();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void MainWindow::make() {
    auto windowActions = actions_;
    // Cleared in the window's copy only; actions_ keeps its own.
    windowActions.closePopover = nullptr;
    window_ = makeWindow_(model_, loginItem_, windowActions);
    window_->setWindowIcon(Symbols::appIcon());
    window_->downloads = downloads;
    window_->applyMenuBarVisibility = applyMenuBarVisibility;
    window_->select(section_);
    if (const auto frame = model_.windowFrame(); !frame.empty())
        window_->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(frame)));
    // Hooked up after restoreGeometry(), so putting back the stored frame does not itself start a
    // save. Each call restarts the 500 ms, so a drag is saved once, after it pauses.
    window_->onFrameChanged = [this] { frameSave_.start(); };
    window_->onHidden = [this] {
        saveFrame();
        updateActivationPolicy(false);
    };
    // The application's keys, wherever its window has the focus.
    const auto key = [this](const char* keys, std::function<void()> run) {
        // Owned by the window, so the shortcuts go with it.
        auto* action = new QAction(window_);
        action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, window_, std::move(run));
        window_->addAction(action);
    };
    key("Ctrl+,", [this] { show(HostSection::general); });
    key("Ctrl+0", [this] { show(); });
    key("Ctrl+W", [this] { window_->close(); });
    key("Ctrl+M", [this] { window_->showMinimized(); });
    key("Ctrl+Q", [this] {
        if (actions_.quit) actions_.quit();
    });
}

bool MainWindow::visible() const { return window_ && window_->isVisible(); }

HostWindow* MainWindow::window() const { return window_; }

std::optional<HostSection> MainWindow::section() const { return window_ ? window_->section() : section_; }

void MainWindow::updateActivationPolicy(bool force) {
    const auto state = model_.state();
    const bool accessory = SettingsRules::runsAsAccessory(state.showInDock, state.showInMenuBar, force, visible());
    const Activation wanted = accessory ? Activation::accessory : Activation::regular;
    if (policy_.current() != wanted) policy_.set(wanted);
}

}  // namespace vel
