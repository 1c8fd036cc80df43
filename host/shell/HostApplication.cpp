#include "host/shell/HostApplication.hpp"

#include "host/engine/files/DownloadsFolder.hpp"
#include "host/shell/AwayPreview.hpp"
#include "host/shell/MenuPlacement.hpp"
#include "host/shell/Relaunch.hpp"
#include "host/shell/RoomNoticeView.hpp"
#include "host/shell/UpdateFetcher.hpp"
#include "host/widgets/Symbols.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/SerialQueue.hpp"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

namespace vel {

namespace {

constexpr auto menuCheckDelay = std::chrono::seconds(1);
constexpr const char* roomMutedKey = "menuBarRoomNoticeMuted";
constexpr auto menuPreviewDelay = std::chrono::milliseconds(500);
constexpr auto quitDelay = std::chrono::milliseconds(300);
// How much longer the loop waits for the router to drop its forward.
constexpr auto mappingRemovalGrace = std::chrono::seconds(3);

Rect toRect(QRect r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }
QRect toQRect(Rect r) { return QRect(int(r.x), int(r.y), int(r.width), int(r.height)); }

}  // namespace

HostApplication::HostApplication(const HostConfig& config, std::shared_ptr<HostEngine> engine,
                                 std::shared_ptr<Queue> main, std::unique_ptr<LoginItem> loginItem,
                                 std::shared_ptr<UserNotifications> notifications, MakeHostWindow makeWindow,
                                 std::shared_ptr<ApplicationChecks> checks)
    : config_(config),
      engine_(std::move(engine)),
      main_(std::move(main)),
      loginItem_(std::move(loginItem)),
      notifications_(std::move(notifications)),
      defaults_(engine_->defaults()),
      model_(std::make_unique<HostEngineModel>(engine_)),
      checks_(std::move(checks)) {
    window_ = std::make_unique<MainWindow>(*model_, *loginItem_, actions(), std::move(makeWindow));
    window_->applyMenuBarVisibility = [this] { applyMenuBarVisibility(); };
    // One answer about the download folder for the setup and settings windows.
    downloads_ = DownloadsAccess::make(main_, std::make_shared<SerialQueue>("velmora.downloads"), defaults_,
                                       DownloadsFolder::current(config_.downloadsDirectory));
    window_->downloads = downloads_;
}

bool HostApplication::showInMenuBar() const { return model_->state().showInMenuBar; }

HostApplication::~HostApplication() {
    *alive_ = false;
    alerts_.reset();
    if (statusItem_) statusItem_->hide();
    delete statusItem_;
}

MenuActions HostApplication::actions() {
    MenuActions actions;
    actions.openMainWindow = [this] { main_->async([this, alive = alive_] {
        if (*alive) window_->show();
    }); };
    actions.checkForUpdates = [this] { checkForUpdates(); };
    actions.showSetup = [this] { showSetupWindow(); };
    actions.quit = [this] { quit(); };
    return actions;
}

void HostApplication::setUpMenu() {
    if (showInMenuBar()) installStatusItem();
    popover_ = std::make_unique<MenuPopover>(*model_, *loginItem_, config_.menuPreview, actions());
}

void HostApplication::installStatusItem() {
    delete statusItem_;
    statusItem_ = nullptr;
    statusMenu_ = std::make_unique<QMenu>();
    statusMenu_->addAction("About Velmora Host", [] {
        QMessageBox::about(nullptr, "Velmora Host", QString("Velmora Host ") + VELMORA_VERSION);
    });
    statusMenu_->addAction("Check for Updates…", [this] { checkForUpdates(); });
    statusMenu_->addSeparator();
    statusMenu_->addAction("Settings…", [this] { window_->show(HostSection::general); });
    statusMenu_->addAction("Open Velmora Host", [this] { window_->show(); });
    statusMenu_->addSeparator();
    statusMenu_->addAction("Quit Velmora Host", [this] { quit(); });

    statusItem_ = new QSystemTrayIcon(Symbols::appIcon());
    statusItem_->setToolTip("Velmora Host");
    statusItem_->setContextMenu(statusMenu_.get());
    QObject::connect(statusItem_, &QSystemTrayIcon::activated, statusItem_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) popover_->toggle(menuAnchor());
                     });
    statusItem_->show();
}

QRect HostApplication::menuAnchor() const {
    const QRect geometry = statusItem_ ? statusItem_->geometry() : QRect();
    const QPoint pointer = QCursor::pos();
    const QRect icon = geometry.isValid() ? geometry : QRect(pointer, QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(icon.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    double bottom = 0;
    std::vector<Rect> screens;
    for (auto* s : QGuiApplication::screens()) bottom = std::max<double>(bottom, s->geometry().bottom() + 1);
    for (auto* s : QGuiApplication::screens()) screens.push_back(flippedVertically(toRect(s->geometry()), bottom));
    const Rect on = screen ? flippedVertically(toRect(screen->geometry()), bottom) : Rect{};
    const auto placed = MenuPlacement::icon(flippedVertically(toRect(icon), bottom), on,
                                            flippedVertically(Point{double(pointer.x()), double(pointer.y())}, bottom),
                                            screens);
    return toQRect(flippedVertically(placed.icon, bottom));
}

void HostApplication::openMenu() {
    const bool iconHasRoom = showInMenuBar() && !iconHidden();
    if (!iconHasRoom && !config_.menuPreview && !config_.menuTest) {
        // The window answers now; the notice about the icon has done its job.
        closeRoomNotice();
        window_->show();
        return;
    }
    if (!popover_->shown()) popover_->toggle(menuAnchor());
}

void HostApplication::applyMenuBarVisibility() {
    if (showInMenuBar()) {
        if (!statusItem_) {
            installStatusItem();
            main_->after(std::chrono::milliseconds(1500), [this, alive = alive_] {
                if (*alive && room_) room_->check(false, false);
            });
        }
        return;
    }
    closeRoomNotice();
    if (popover_) popover_->close();
    delete statusItem_;
    statusItem_ = nullptr;
}

std::optional<MenuBarRoom::Hidden> HostApplication::iconHidden() const {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !statusItem_ || !statusItem_->isVisible()) {
        return MenuBarRoom::Hidden::offScreen;
    }
    // A StatusNotifierItem tray tells no geometry: the tray places it, so it has room.
    const QRect icon = statusItem_->geometry();
    if (icon.isNull()) return std::nullopt;
    std::vector<Rect> screens;
    for (const auto* screen : QGuiApplication::screens()) {
        const auto g = screen->geometry();
        screens.push_back({double(g.x()), double(g.y()), double(g.width()), double(g.height())});
    }
    return MenuBarRoom::hidden(Rect{double(icon.x()), double(icon.y()), double(icon.width()), double(icon.height())},
                               std::nullopt, std::nullopt, screens);
}

void HostApplication::startRoomChecks() {
    RoomChecks::Hooks hooks;
    hooks.hidden = [this] { return iconHidden(); };
    hooks.iconFrame = [this]() -> std::optional<Rect> {
        if (!statusItem_ || statusItem_->geometry().isNull()) return std::nullopt;
        const auto g = statusItem_->geometry();
        return Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())};
    };
    hooks.showInMenuBar = [this] { return showInMenuBar(); };
    hooks.popoverShown = [this] { return popover_ && popover_->shown(); };
    hooks.muted = [this] { return defaults_ && defaults_->boolean(roomMutedKey).value_or(false); };
    hooks.showNotice = [this](bool behindNotch) { showRoomNotice(behindNotch); };
    hooks.closeNotice = [this] { closeRoomNotice(); };
    // Hiding and showing the icon asks the tray for a place afresh.
    hooks.reinstallIcon = [this] {
        if (!statusItem_) return;
        statusItem_->hide();
        statusItem_->show();
    };
    hooks.log = [](const std::string& line) { Log::engine(line); };
    room_ = std::make_unique<RoomChecks>(main_, std::move(hooks));
    room_->start();
    const auto changed = [this] {
        if (room_) room_->screensChanged();
    };
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, changed);
    QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, changed);
}

void HostApplication::showRoomNotice(bool behindNotch) {
    closeRoomNotice();
    RoomNoticeView::Actions actions;
    actions.open = [this] {
        closeRoomNotice();
        window_->show();
    };
    actions.done = [this](bool mute) {
        if (mute && defaults_) defaults_->set(roomMutedKey, true);
        closeRoomNotice();
    };
    // It never takes the keyboard from the window the user (or a phone,
    // typing through the cover) is in: shown without activation, and a
    // window the window manager never gives the focus to.
    roomNotice_ = std::make_unique<QWidget>(nullptr,
                                            Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    roomNotice_->setAttribute(Qt::WA_ShowWithoutActivating);
    roomNotice_->setWindowTitle("Velmora Host");
    auto* layout = new QVBoxLayout(roomNotice_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new RoomNoticeView(behindNotch, std::move(actions)));
    roomNotice_->show();
    if (const auto* screen = QGuiApplication::primaryScreen()) {
        const auto area = screen->availableGeometry();
        roomNotice_->move(area.center().x() - roomNotice_->width() / 2, area.top() + 24);
    }
    roomNotice_->raise();
}

void HostApplication::closeRoomNotice() {
    // The notice may be running the click that closes it.
    if (!roomNotice_) return;
    roomNotice_->hide();
    roomNotice_.release()->deleteLater();
}

void HostApplication::relaunch() {
    // With the options it was started with: its store, port, name and the rest.
    startRelaunch(ownExecutable(), relaunchArguments(ownCommandLine()), ::getpid());  // a shell that cannot start still lets us quit
    quit();
}

void HostApplication::scheduleMenuCheck() {
    main_->after(menuCheckDelay, [this, alive = alive_] {
        if (*alive) runMenuCheck(*config_.menuTest, true);
    });
}

void HostApplication::listenForMenuCheck() {
    if (checks_) menuCheckListener_ = checks_->listen(*this, main_, alive_);
}

void HostApplication::runMenuCheck(const std::filesystem::path& folder, bool quitWhenDone) {
    // The dock rule as it stands now, so the report's policy is the one a
    // tray-only run has.
    if (!window_->visible()) window_->updateActivationPolicy(false);
    if (checks_) checks_->testMenu(*this, main_, config_, alive_, folder, quitWhenDone);
}

void HostApplication::previewAwayStopped() {
    const auto preview = awayStoppedPreview({});
    engine_->publish([&](EngineState& shown) {
        shown.reachAnywhere = true;
        shown.portStatus = preview.portStatus;
    });
}

void HostApplication::scheduleOpenMenu() {
    main_->after(menuPreviewDelay, [this, alive = alive_] {
        if (*alive) openMenu();
    });
}

void HostApplication::giveEngineCloudDirectory() {
    // The cloud folder goes to the engine among its services, before it is
    // made (application mode's start): nothing is left to hand over here.
}

void HostApplication::setUpNotifications() {
    if (!notifications_) return;
    notifications_->setClicks({
        .away = [this] { window_->show(HostSection::away); },
        // Nothing here can grant control: the setup window says what is missing.
        .accessibility = [this] { showSetupWindow(); },
        .update = [this] { checkForUpdates(); },
    });
}

void HostApplication::startUpdateChecker() {
    UpdateChecker::Hooks hooks;
    hooks.onAvailable = [this](const std::optional<std::string>& version) { model_->setAvailableUpdate(version); };
    hooks.notify = [this](const std::string& version, std::function<void(bool)> shown) {
        if (!notifications_) return shown(false);
        notifications_->postUpdate(version, std::move(shown));
    };
    hooks.answerUser = [this](const UpdateCheckResult& result) { answerUpdateCheck(result); };
    hooks.fetch = [](const std::string& url) { return fetchUpdateFeed(url); };
    updateWorker_ = std::make_shared<SerialQueue>("velmora.updates");
    updates_ = std::make_unique<UpdateChecker>(UpdateChecker::buildFeed(), VELMORA_VERSION, main_, updateWorker_,
                                               defaults_, std::move(hooks));
    updates_->start();
}

void HostApplication::checkForUpdates() {
    if (updates_) updates_->check(true);
}

void HostApplication::answerUpdateCheck(const UpdateCheckResult& result) {
    using Kind = UpdateCheckResult::Kind;
    if (result.kind != Kind::available) {
        QMessageBox box(result.kind == Kind::failed ? QMessageBox::Warning : QMessageBox::Information, "Velmora Host",
                        QString::fromStdString(result.title()));
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(QString::fromStdString(result.detail()));
        box.exec();
        return;
    }
    if (notifications_) notifications_->removeUpdate();
    QMessageBox box(QMessageBox::Information, "Velmora Host", QString::fromStdString(result.title()));
    // The version comes from the feed: plain text, never markup.
    box.setTextFormat(Qt::PlainText);
    auto* open = box.addButton("Open Download Page…", QMessageBox::AcceptRole);
    box.addButton("Later", QMessageBox::RejectRole);
    box.exec();
    // The feed only ever offers https pages; the page is opened, nothing is run.
    if (box.clickedButton() == open) QDesktopServices::openUrl(QUrl(QString::fromStdString(result.offer->page)));
}

void HostApplication::showSetupWindow() {
    if (!setup_) {
        SetupView::Actions actions;
        actions.checkAgain = [this] { model_->refreshPermissions(); };
        // The folder is looked at on a worker, never here.
        actions.askDownloads = [downloads = downloads_] { downloads->ask(); };
        actions.reopen = [this] { relaunch(); };
        setup_ = std::make_unique<SetupWindow>(*model_, downloads_, std::move(actions));
    }
    setup_->show();
}

SetupContent HostApplication::setupContent() {
    const auto state = model_->state();
    return {state.screenRecordingGranted, state.accessibilityGranted, downloads_->state.get()};
}

void HostApplication::followPairingRequests() { alerts_ = std::make_unique<PairingAlerts>(*model_); }

namespace {

// Ends the event loop whatever the windows say: QApplication::quit() asks
// each window to close first and gives up when one only hides, as the
// settings window does.
void leaveEventLoop() { QCoreApplication::exit(0); }

}  // namespace

// The engine's stop, begun once by whichever end comes first.
struct HostApplication::EngineStop {
    TimePoint due;  // the engine's quitting work has had its time
    std::mutex lock;
    std::condition_variable changed;
    bool mappingRemoved = false;  // under the lock
    bool loopDue = false;         // main thread: the loop ends once the mapping is gone too

    bool removed() {
        std::lock_guard hold(lock);
        return mappingRemoved;
    }
};

std::shared_ptr<HostApplication::EngineStop> HostApplication::stopEngine() {
    if (engineStop_) return engineStop_;
    auto stop = engineStop_ = std::make_shared<EngineStop>();
    stop->due = SteadyClock::now() + quitDelay;
    auto main = main_;
    engine_->stop([stop, main] {
        {
            std::lock_guard hold(stop->lock);
            stop->mappingRemoved = true;
        }
        stop->changed.notify_all();
        main->async([stop] {
            if (stop->loopDue) leaveEventLoop();
        });
    });
    return stop;
}

void HostApplication::quit() {
    if (popover_) popover_->close();
    // A second Quit leaves the end to the first.
    if (engineStop_) return;
    auto stop = stopEngine();
    auto main = main_;
    main_->after(quitDelay, [main, stop] {
        stop->loopDue = true;
        if (stop->removed()) return leaveEventLoop();
        main->after(mappingRemovalGrace, [] { leaveEventLoop(); });
    });
}

void HostApplication::stopEngineAndWait() {
    // A Quit under way has begun the same stop: this waits for it alike.
    auto stop = stopEngine();
    std::this_thread::sleep_until(stop->due);
    std::unique_lock hold(stop->lock);
    stop->changed.wait_until(hold, stop->due + mappingRemovalGrace, [&] { return stop->mappingRemoved; });
}

}  // namespace vel
