#include "host/shell/MainWindow.hpp"

#include "host/shell/Symbols.hpp"

#include <QAction>
#include <QKeySequence>
#include <QVBoxLayout>

namespace vel {

MainWindow::MainWindow(EngineModel& model, LoginItem& loginItem, MenuActions actions)
    : model_(model), loginItem_(loginItem), actions_(std::move(actions)) {}

MainWindow::~MainWindow() { delete window_.data(); }

void MainWindow::show(std::optional<HostSection> section) {
    if (section) section_ = section;
    if (!window_) {
        window_ = new QWidget;
        window_->setWindowTitle("Velmora Host");
        window_->setWindowIcon(Symbols::appIcon());
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        auto windowActions = actions_;
        windowActions.closePopover = nullptr;
        layout->addWidget(new HostMenuView(model_, loginItem_, false, windowActions));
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
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool MainWindow::visible() const { return window_ && window_->isVisible(); }

}  // namespace vel
