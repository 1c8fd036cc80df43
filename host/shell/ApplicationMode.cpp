#include "host/shell/ApplicationMode.hpp"

#include "host/cover/windows/DesktopCoverParts.hpp"
#include "host/engine/HostEngine.hpp"
#include "host/engine/StoreClaim.hpp"
#include "host/engine/reach/CloudFolderSetting.hpp"
#include "host/model/LoginLaunch.hpp"
#include "host/shell/ApplicationChecks.hpp"
#include "host/shell/DisplayLossAtStart.hpp"
#include "host/shell/DisplayLossWatch.hpp"
#include "host/shell/HostApplication.hpp"
#include "host/shell/QtMainQueue.hpp"
#include "host/shell/QtSetup.hpp"
#include "host/shell/SignalPipe.hpp"
#include "host/shell/SingleInstance.hpp"
#include "host/widgets/Symbols.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/SerialQueue.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <QApplication>

#include <iostream>

namespace vel {

bool desktopAvailable() { return XcbConnection::tryOpen() != nullptr; }

int runApplication(const HostConfig& config, const MakeServices& makeServices, MakeHostWindow makeWindow,
                   std::shared_ptr<ApplicationChecks> checks) {
    QtSetup::Arguments arguments;
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The watch on the display needs glib's loop (the one Qt takes by default).
    ::unsetenv("QT_NO_GLIB");
    auto startWatch = std::make_unique<DisplayLossAtStart>(desktopAvailable);
    QApplication app(arguments.argc, arguments.argv);
    startWatch.reset();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Velmora Host");
    QApplication::setWindowIcon(Symbols::appIcon());

    HostApplication* running = nullptr;
    auto instance = SingleInstance::claim(SingleInstance::standardFolder(), [&running] {
        if (running) running->reopen();
    });
    if (!instance) return 0;  // the first instance shows itself instead
    // Two hosts on one store would answer phones as one identity.
    const auto store = claimStore(storeFolder(config), std::cerr);
    if (!store) return 1;

    auto main = std::make_shared<QtMainQueue>();
    auto services = makeServices(main);
    // The cover's windows are Qt's, so only application mode can have them.
    services.makeCoverParts = makeDesktopCoverParts(main, config.dryRunInput);
    // Only the application publishes this computer's record into the
    // user's synced folder; its blocking work has a queue of its own.
    services.cloud = makeCloudFolderDirectory(*services.defaults);
    services.cloudQueue = std::make_shared<SerialQueue>("velmora.cloud");
    // Only the application tells the user things through the desktop's notifications.
    auto notifications = UserNotifications::open(main);
    services.awayNotifications = notifications->away();
    services.accessibilityNotifications = notifications->accessibility();
    const auto engineQueue = std::dynamic_pointer_cast<SerialQueue>(services.queue);
    auto engine = HostEngine::create(config, std::move(services));

    // Lives to the end: a session's end brings SIGHUP or SIGTERM beside the
    // display's, and one that comes while the engine stops and goes must not
    // cut that short.
    SignalPipe stopSignals([&running](int) {
        if (running) running->quit();
    });
    int status = 0;
    {
        auto loginItem = std::make_unique<XdgLoginItem>(XdgLoginItem::standard());
        HostConfig launch = config;
        launch.launchedAtLogin = launchedAtLogin(config.launchedAtLogin, *loginItem);
        HostApplication application(launch, engine, main, std::move(loginItem), notifications, std::move(makeWindow),
                                    std::move(checks));
        running = &application;
        // The session is over when its display is: the engine stops as when
        // the user quits, here and now, since Qt must not turn again on the
        // dead display; the status tells whoever started us that the end was
        // not asked for.
        bool displayLost = false;
        const auto displayWatch = DisplayLossWatch::install([&] {
            displayLost = true;
            Log::engine("The X display closed (the session ended); Velmora Host quits.");
            application.stopEngineAndWait();
        });
        if (!displayWatch) Log::engine("Qt's loop cannot be watched for the end of the X session.");
        // A display lost before the first turn ends the loop with this still
        // queued, and the queue's tasks still run once the application is gone.
        main->async([&running] {
            if (running) running->finishLaunching();
        });
        status = QApplication::exec();
        if (displayLost) status = 1;
        running = nullptr;
    }
    // The engine's connections and timers live on its queue; they go there too.
    engineQueue->sync([&] { engine.reset(); });
    // What the engine handed back to this thread to end (the cover's
    // windows are Qt's) ends now, while the application still exists.
    QCoreApplication::sendPostedEvents();
    return status;
}

}  // namespace vel
