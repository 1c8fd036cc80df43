#include "host/shell/MainWindow.hpp"

#include "host/settings/SettingsWindow.hpp"
#include "host/shell/Symbols.hpp"

#include <QAction>
#include <QByteArray>
#include <QKeySequence>
#include <QTimer>

namespace vel {

namespace {

constexpr const char* frameKey = "VelmoraHostMain";

}  // namespace

MainWindow::MainWindow(EngineModel& model, LoginItem& loginItem, MenuActions actions,
                       std::filesystem::path defaultsFile)
    : model_(model), loginItem_(loginItem), actions_(std::move(actions)), defaultsFile_(std::move(defaultsFile)) {}

MainWindow::~MainWindow() { delete window_.data(); }

void MainWindow::show(std::optional<HostSection> section) {
    if (section) {
        section_ = section;
        if (window_) window_->select(section);
    }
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
    windowActions.closePopover = nullptr;
    window_ = new SettingsWindow(model_, loginItem_, windowActions);
    window_->setWindowIcon(Symbols::appIcon());
    window_->defaultsFile = defaultsFile_;
    window_->downloads = downloads;
    window_->applyMenuBarVisibility = applyMenuBarVisibility;
    window_->select(section_);
    const UserDefaults defaults(defaultsFile_);
    if (const auto frame = defaults.text(frameKey))
        window_->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*frame)));
    window_->onHidden = [this] {
        UserDefaults(defaultsFile_).set(frameKey, window_->saveGeometry().toBase64().toStdString());
        updateActivationPolicy(false);
    };
    // The application's keys, wherever its window has the focus.
    const auto key = [this](const char* keys, std::function<void()> run) {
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

SettingsWindow* MainWindow::window() const { return window_; }

std::optional<HostSection> MainWindow::section() const { return window_ ? window_->section() : section_; }

void MainWindow::updateActivationPolicy(bool force) {
    const UserDefaults defaults(defaultsFile_);
    const bool accessory = SettingsRules::runsAsAccessory(defaults.boolean("showInDock").value_or(false),
                                                          defaults.boolean("showInMenuBar").value_or(true), force,
                                                          visible());
    const Activation wanted = accessory ? Activation::accessory : Activation::regular;
    if (policy_.current() != wanted) policy_.set(wanted);
}

}  // namespace vel
