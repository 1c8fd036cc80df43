#include "host/app/StandardServices.hpp"

#include "host/engine/StoreClaim.hpp"
#include "host/engine/displays/ModeRestoreLedger.hpp"
#include "host/hooks/FakePrompt.hpp"
#include "host/hooks/SleepingDisplaySource.hpp"
#include "host/media/CursorShapeWatcher.hpp"
#include "host/media/ScreenCaptureSource.hpp"
#include "host/media/TestPatternSource.hpp"
#include "host/media/UnavailableScreenCapture.hpp"
#include "host/reach/RouterNetwork.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/reach/NetworkAddress.hpp"
#include "platform/apps/ApplicationScan.hpp"
#include "platform/apps/DesktopEnvironment.hpp"
#include "platform/capture/ScreenCaptureAvailability.hpp"
#include "platform/capture/X11PointerLocation.hpp"
#include "platform/clipboard/X11Clipboard.hpp"
#include "platform/dbus/DbusBus.hpp"
#include "platform/display/X11DisplayModes.hpp"
#include "platform/input/DryRunInjector.hpp"
#include "platform/input/SessionInjector.hpp"
#include "platform/keyboard/InputSources.hpp"
#include "platform/network/LocalIPv4Address.hpp"
#include "platform/network/NetlinkPathMonitor.hpp"
#include "platform/network/TcpConnectionListener.hpp"
#include "platform/power/MachineState.hpp"
#include "platform/session/DbusScreenLocking.hpp"
#include "platform/session/PromptWindows.hpp"
#include "platform/system/MachineName.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace vel {

namespace {

constexpr H264Encoder::Config warmUpEncoderConfig{640, 360, 30, 1'000'000};

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
    return "/";
}

// Why no X server that comes later could be captured: none is named, or
// this is a Wayland session.
std::optional<std::string> captureNeverPossible(const SessionEnvironment& environment) {
    if (auto why = waylandSessionReason(environment)) return why;
    if (!environment.display) return std::string("no X display is set");
    return std::nullopt;
}

// Whether the screen can be captured now: never without the display
// server, which the session watches; with it, what that server offers,
// asked once for each connection (a server's extensions and pixels do not
// change while it runs, and a question to a server that hangs would hang
// the asker).
std::function<bool()> screenProbe(std::shared_ptr<DisplaySession> session) {
    struct Answer {
        std::mutex mutex;
        std::optional<std::uint64_t> connection;
        bool granted = false;
    };
    return [session = std::move(session), answer = std::make_shared<Answer>()] {
        const auto facts = session->facts();
        if (!facts.connected) return false;
        std::lock_guard lock(answer->mutex);
        if (answer->connection != facts.connection) {
            answer->connection = facts.connection;
            answer->granted = !screenCaptureUnavailableReason();
        }
        return answer->granted;
    };
}

// The desktop entry of a window's application, from a fresh scan: called
// on the front-application watcher's own thread for each new front window.
DesktopEntryLookup desktopEntryLookup() {
    return [](const std::vector<std::string>& names) -> std::optional<DesktopApp> {
        const auto apps = scanApplications(DesktopEnvironment::current());
        for (const auto& name : names) {
            if (const auto* app = applicationForWindowClass(apps, name)) return DesktopApp{app->id, app->name};
        }
        return std::nullopt;
    };
}

}  // namespace

// The screen of this X11 session, or, where it can never be captured, a
// source that is honest about why, so the user sees why no picture comes.
// A display that cannot be reached yet (it may come later, or come back)
// is the screen's: each start tries it.
std::shared_ptr<MediaSource> standardMediaSource(const HostConfig& config, const TestHooks& hooks) {
    if (config.testPattern) {
        auto source = TestPatternSource::make();
        source->setHoldsPicture(hooks.holdPicture);
        return source;
    }
    const auto environment = SessionEnvironment::current();
    if (auto why = captureNeverPossible(environment)) {
        Log::engine("Screen capture is not available: " + *why + ". Velmora Host needs an Xorg session.");
        return std::make_shared<UnavailableScreenCapture>(*why);
    }
    if (auto why = screenCaptureUnavailableReason(environment)) {
        Log::engine("Screen capture is not available: " + *why + ". Velmora Host needs an Xorg session.");
    }
    return ScreenCaptureSource::make();
}

HostEngine::Services standardServices(const HostConfig& config, const TestHooks& hooks, std::shared_ptr<Queue> main) {
    HostEngine::Services services;
    auto engineQueue = std::make_shared<SerialQueue>("velmora.host");
    services.queue = engineQueue;
    services.main = std::move(main);
    services.storeQueue = std::make_shared<SerialQueue>("velmora.store");
    services.filesQueue = std::make_shared<SerialQueue>("velmora.files");
    services.defaults = std::make_shared<UserDefaults>(UserDefaults::standardFile());
    services.defaults->prepareFolder();
    const auto store = storeFolder(config);
    services.secretStore = std::make_shared<FileSecretStore>(store);
    // First, so the parts made below meet the server it found.
    services.displaySession = makeX11DisplaySession();
    if (config.dryRunInput) {
        services.injector = std::make_unique<DryRunInjector>();
        services.accessibilityGranted = [] { return false; };
    } else {
        auto session = SessionInjector::make();
        // Asked anew each time: a server that went or came changes it. The
        // display session knows of a loss first, the injector of a server
        // it has not been made for yet.
        services.accessibilityGranted = [canPost = session->canPostProbe(), display = services.displaySession] {
            return display->facts().connected && canPost();
        };
        services.injector = std::move(session);
    }
    // One connection per bus, shared by everything that speaks to it.
    auto system = DbusBus::open(DbusBus::Kind::system);
    auto session = DbusBus::open(DbusBus::Kind::session);
    services.backEnds.add<UserActivity>(makeUserActivity(session));
    services.machineName = [system] { return machineName(*system); };
    services.screenLock = makeDbusScreenLocking(services.queue, system, session);
    services.makePowerAssertion = [system, session](PowerAssertion::Kind kind, const std::string& reason) {
        return makeSessionPowerAssertion(kind, reason, system, session);
    };
    services.backEnds.add<Desktops>(makeX11Desktops(services.queue));
    // The user's files decide the storage figure, not the system volume.
    services.statusProbes = makeLinuxStatusProbes("/", homeFolder(), session);
    // Desktop entries name the front app, so the phone's launcher and the
    // widget agree on its id; a window without one is known by its class.
    services.frontApp = makeX11FrontApplication(services.queue, desktopEntryLookup());
    // Two, so a build held by a slow player does not hold the next one.
    services.statusWorkers = {std::make_shared<SerialQueue>("velmora.status.1"),
                              std::make_shared<SerialQueue>("velmora.status.2")};
    services.machine = makeLinuxMachineState(system, services.displaySession);
    if (hooks.fakePrompt) {
        services.promptOnScreen = fakePromptProbe();
    } else if (config.headless) {
        // A headless host has no screen of its own that a prompt could be on.
        services.promptOnScreen = [] { return false; };
    } else {
        std::shared_ptr<PromptWindows> prompts = PromptWindows::open();
        services.promptOnScreen = [prompts] { return prompts->promptOnScreen(); };
    }
    services.screenRecordingGranted = screenProbe(services.displaySession);
    services.makeListener = makeTcpConnectionListener;
    services.isLocalAddress = [](const std::string& address) { return NetworkAddress::isLocal(std::string_view(address)); };
    services.localIPv4Address = [] { return vel::localIPv4Address(); };
    services.localAddresses = [] { return vel::localAddresses(); };
    services.makeAdvertiser = [](Queue& queue, Advertiser::StatusHandler onStatus) {
        return makeAvahiAdvertiser(queue, std::move(onStatus));
    };
    // The first real encoder then opens without the library's first-use cost.
    services.warmUpEncoder = [] {
        try {
            H264Encoder encoder(warmUpEncoderConfig);
            encoder.invalidate();
        } catch (const Error&) {
            // The session's own encoder reports what is wrong.
        }
    };
    services.media = standardMediaSource(config, hooks);
    if (hooks.fakeAsleep > 0) services.media = std::make_shared<SleepingDisplaySource>(services.media, hooks.fakeAsleep);
    services.displayModes = std::make_shared<X11DisplayModes>(services.displaySession);
    services.displayRestoreFile = ModeRestoreLedger::standardFile(store);
    services.makeVideoEncoder = [](const H264Encoder::Config& encoder) { return std::make_unique<H264Encoder>(encoder); };
    services.pointerLocation = [] { return std::optional<Point>(); };
    if (!config.testPattern && !captureNeverPossible(SessionEnvironment::current())) {
        services.pointerLocation = [pointer = std::make_shared<X11PointerLocation>()] { return pointer->location(); };
        services.backEnds.add<CursorShapeWatcher>(CursorShapeWatcher::make());
    }
    services.inputSources = makeInputSources();
    services.portMapperQueue = std::make_shared<SerialQueue>("velmora.portmapper");
    services.portMapperNetwork = std::make_shared<RouterNetwork>();
    services.installedApps = makeDesktopInstalledApps();
    services.appsQueue = std::make_shared<SerialQueue>("velmora.apps");
    services.clipboard = X11Clipboard::make();
    services.relayConnector = Connector::tcp(*engineQueue);
    services.makePathMonitor = [](Queue& queue) { return makeNetlinkPathMonitor(queue); };
    return services;
}
}  // namespace vel
