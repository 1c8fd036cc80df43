#include "host/engine/HostEngine.hpp"

#include "host/engine/cover/ScreenCover.hpp"
#include "host/engine/displays/DisplayShaping.hpp"
#include "host/engine/lock/ScreenLockReports.hpp"
#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "host/engine/power/KeepAwake.hpp"
#include "host/engine/apps/AppRequests.hpp"
#include "host/engine/lock/ScreenLockReports.hpp"
#include "host/engine/spaces/SpacesReports.hpp"
#include "host/engine/reach/CloudPublishing.hpp"
#include "host/engine/reach/RelayAgent.hpp"
#include "host/engine/reach/RouterPortMapping.hpp"
#include "host/engine/status/StatusBuilder.hpp"
#include "host/engine/cursor/CursorShapeReports.hpp"
#include "host/engine/session/PartList.hpp"
#include "host/engine/session/PhoneSession.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "host/media/ScreenCaptureSource.hpp"
#include "host/media/TestPatternSource.hpp"
#include "host/media/UnavailableScreenCapture.hpp"
#include "host/reach/RouterNetwork.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/LogLimiter.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"
#include "host/engine/StoreClaim.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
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

constexpr auto silenceCheckInterval = std::chrono::seconds(5);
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

}  // namespace

// The screen of this X11 session, or, where it can never be captured, a
// source that is honest about why, so the user sees why no picture comes.
// A display that cannot be reached yet (it may come later, or come back)
// is the screen's: each start tries it.
std::shared_ptr<MediaSource> HostEngine::standardMediaSource(const HostConfig& config) {
    if (config.testPattern) {
        auto source = TestPatternSource::make();
        source->setHoldsPicture(config.holdPicture);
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

namespace {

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

HostEngine::Services HostEngine::standardServices(const HostConfig& config, std::shared_ptr<Queue> main) {
    Services services;
    auto engineQueue = std::make_shared<SerialQueue>("velmora.host");
    services.queue = engineQueue;
    services.main = std::move(main);
    services.storeQueue = std::make_shared<SerialQueue>("velmora.store");
    services.filesQueue = std::make_shared<SerialQueue>("velmora.files");
    services.defaults = std::make_shared<UserDefaults>(UserDefaults::standardFile());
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
    services.userActivity = makeUserActivity();
    // One connection per bus, shared by everything that speaks to it.
    auto system = DbusBus::open(DbusBus::Kind::system);
    auto session = DbusBus::open(DbusBus::Kind::session);
    services.machineName = [system] { return machineName(*system); };
    services.screenLock = makeDbusScreenLocking(services.queue, system, session);
    services.makePowerAssertion = [system, session](PowerAssertion::Kind kind, const std::string& reason) {
        return makeSessionPowerAssertion(kind, reason, system, session);
    };
    services.desktops = makeX11Desktops(services.queue);
    // The user's files decide the storage figure, not the system volume.
    services.statusProbes = makeLinuxStatusProbes("/", homeFolder(), session);
    // Desktop entries name the front app, so the phone's launcher and the
    // widget agree on its id; a window without one is known by its class.
    services.frontApp = makeX11FrontApplication(services.queue, desktopEntryLookup());
    // Two, so a build held by a slow player does not hold the next one.
    services.statusWorkers = {std::make_shared<SerialQueue>("velmora.status.1"),
                              std::make_shared<SerialQueue>("velmora.status.2")};
    services.machine = makeLinuxMachineState(system);
    std::shared_ptr<PromptWindows> prompts = PromptWindows::open();
    services.promptOnScreen = [prompts] { return prompts->promptOnScreen(); };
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
    services.media = standardMediaSource(config);
    services.displayModes = std::make_shared<X11DisplayModes>();
    services.displayRestoreFile = ModeRestoreLedger::standardFile(store);
    services.makeVideoEncoder = [](const H264Encoder::Config& encoder) { return std::make_unique<H264Encoder>(encoder); };
    services.pointerLocation = [] { return std::optional<Point>(); };
    if (!config.testPattern && !captureNeverPossible(SessionEnvironment::current())) {
        services.pointerLocation = [pointer = std::make_shared<X11PointerLocation>()] { return pointer->location(); };
        services.cursorShapes = CursorShapeWatcher::make();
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

std::shared_ptr<HostEngine> HostEngine::create(const HostConfig& config, Services services) {
    std::shared_ptr<HostEngine> engine(new HostEngine(config, std::move(services)));
    engine->checkServices();
    engine->construct();
    return engine;
}

HostEngine::HostEngine(const HostConfig& config, Services services)
    : config_(config),
      services_(std::move(services)),
      queue_(services_.queue),
      main_(services_.main),
      defaults_(services_.defaults),
      injector_(std::move(services_.injector)),
      screenLock_(std::move(services_.screenLock)),
      machine_(std::move(services_.machine)),
      frontApp_(std::move(services_.frontApp)) {}

HostEngine::~HostEngine() {
    silenceTimer_.cancel();
    permissionTimer_.cancel();
    cloudTimer_.cancel();
}

void HostEngine::checkServices() const {
    const auto require = [](bool present, const char* name) {
        if (!present) throw MissingServiceError(name);
    };
    const auto& s = services_;
    require(s.queue != nullptr, "queue");
    require(s.main != nullptr, "main");
    require(s.storeQueue != nullptr, "storeQueue");
    require(s.filesQueue != nullptr, "filesQueue");
    require(s.defaults != nullptr, "defaults");
    require(s.secretStore != nullptr, "secretStore");
    require(bool(s.machineName), "machineName");
    require(injector_ != nullptr, "injector");
    require(screenLock_ != nullptr, "screenLock");
    require(s.desktops != nullptr, "desktops");
    require(s.clipboard != nullptr, "clipboard");
    require(machine_ != nullptr, "machine");
    require(bool(s.promptOnScreen), "promptOnScreen");
    require(bool(s.makePowerAssertion), "makePowerAssertion");
    require(bool(s.screenRecordingGranted), "screenRecordingGranted");
    require(bool(s.accessibilityGranted), "accessibilityGranted");
    require(s.userActivity != nullptr, "userActivity");
    require(bool(s.warmUpEncoder), "warmUpEncoder");
    require(bool(s.makeListener), "makeListener");
    require(bool(s.isLocalAddress), "isLocalAddress");
    require(bool(s.localIPv4Address), "localIPv4Address");
    require(bool(s.localAddresses), "localAddresses");
    require(bool(s.makeAdvertiser), "makeAdvertiser");
    require(s.media != nullptr, "media");
    require(s.displayModes != nullptr, "displayModes");
    require(!s.displayRestoreFile.empty(), "displayRestoreFile");
    require(bool(s.makeVideoEncoder), "makeVideoEncoder");
    require(bool(s.pointerLocation), "pointerLocation");
    require(s.inputSources != nullptr, "inputSources");
    require(s.portMapperQueue != nullptr, "portMapperQueue");
    require(s.portMapperNetwork != nullptr, "portMapperNetwork");
    require(s.installedApps != nullptr, "installedApps");
    require(s.appsQueue != nullptr, "appsQueue");
    require(s.relayConnector.has_value(), "relayConnector");
    require(bool(s.makePathMonitor), "makePathMonitor");
    require(!s.cloud || s.cloudQueue, "cloudQueue");
    require(s.statusProbes != nullptr, "statusProbes");
    require(!s.statusWorkers.empty(), "statusWorkers");
    require(frontApp_ != nullptr, "frontApp");
    require(s.displaySession != nullptr, "displaySession");
}

void HostEngine::construct() {
    screenRecordingGranted.set(services_.screenRecordingGranted());
    accessibilityGranted.set(services_.accessibilityGranted());
    // The X-facing parts were made against the server as it is now.
    displayFacts_ = services_.displaySession->facts();
    displayPartsMadeFor_ = displayFacts_.connection;

    store_ = std::make_shared<PairingStore>(services_.secretStore);
    std::optional<std::string> name = config_.nameOverride;
    if (!name) name = services_.machineName();
    try {
        identity_ = store_->hostIdentity(name.value_or("Computer"));
    } catch (const Error& error) {
        // The host still runs; phones paired under the unsaved identity will
        // not find it again after a restart, which the line below says.
        identity_ = {VelCrypto::newID(), name.value_or("Computer")};
        log("Couldn't save this computer's identity, so it lasts only until the host stops: " + error.description());
    }

    // The settings, without side effects; values forced by the command line
    // are not written back.
    const auto settings = readSettings(*defaults_, config_);
    engineSettings_ = settings;
    relayAddress.set(settings.relayAddress);
    remoteAccess.set(settings.remoteAccess);
    shareAudio.set(settings.shareAudio);
    shareClipboard.set(settings.shareClipboard);
    lockScreenOnPhone.set(settings.lockScreenOnPhone);
    coverScreen.set(settings.coverScreen);
    keepAwake.set(settings.keepAwake);
    reachAnywhere.set(settings.reachAnywhere);
    showInMenuBar.set(storedValue(*defaults_, settings::showInMenuBar));
    showInDock.set(storedValue(*defaults_, settings::showInDock));
    windowFrame.set(storedValue(*defaults_, settings::windowFrame));

    // Read here, before the engine queue runs; from now on the store is
    // read and written on its own queue only.
    auto devices = store_->pairedDevices();
    pairedDevices.set(devices);
    pairings_ = PairedDeviceBook::make(queue_, services_.storeQueue, store_, std::move(devices));
    limitedLog_ = std::make_unique<LogLimiter>(queue_, [](const std::string& line) { Log::engine(line); },
                                               LogLimiter::Limits{});
    std::weak_ptr<HostEngine> weak = weak_from_this();
    pairings_->setOnChanged([weak](const std::vector<PairedDevice>& devices) {
        if (auto engine = weak.lock()) engine->publishPairedDevices(devices);
    });
    facts_.add([weak = weak_from_this()](SessionFacts& facts) {
        auto engine = weak.lock();
        if (!engine) return;
        facts.settings = engine->engineSettings_;
        if (const auto& phone = engine->streaming()) {
            facts.streaming = true;
            facts.request = phone->info;
        }
    });
    PartList::makeHostParts(*this, parts_, facts_);
    makeReachComponents();
}

void HostEngine::log(const std::string& line) const { Log::engine(line); }

void HostEngine::logLimited(std::string_view kind, const std::string& line) { limitedLog_->write(kind, line); }

void HostEngine::onMain(std::function<void(HostEngine&)> work) {
    std::weak_ptr<HostEngine> weak = weak_from_this();
    main_->async([weak, work = std::move(work)] {
        if (auto engine = weak.lock()) work(*engine);
    });
}

void HostEngine::enqueue(std::function<void(HostEngine&)> work) {
    queue_->async([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

void HostEngine::runInOrder(OperationChain::Operation operation) {
    parts_.get<StreamingSession>().runInOrder(std::move(operation));
}

bool HostEngine::encoderWarmUpFinished() const { return parts_.get<StreamingSession>().warmUpFinished(); }

bool HostEngine::readKeepAwakeSetting(const UserDefaults& defaults) { return vel::readKeepAwakeSetting(defaults); }

void HostEngine::pressCopyChord() {
    // Copy is Control+C on this platform; the printing injector shows the
    // chord the phone asked for.
    if (config_.dryRunInput) {
        log("would copy (dry run)");
        for (const auto& event : keyChord({MacKeyCode::command}, MacKeyCode::c)) injector_->post(event);
        return;
    }
    for (const auto& event : keyChord({MacKeyCode::control}, MacKeyCode::c)) injector_->post(event);
}

void HostEngine::lockMac(std::function<void(bool locked)> done) {
    VEL_ON_QUEUE(*queue_);
    // On this platform the host's own chord is a request to the session's
    // screen lock; the printing injector still shows the chord it stands for.
    if (config_.dryRunInput) {
        for (const auto& event : keyChord({MacKeyCode::control, MacKeyCode::command}, MacKeyCode::q)) injector_->post(event);
        if (done) done(true);
        return;
    }
    std::weak_ptr<HostEngine> weak = weak_from_this();
    screenLock_->lock([weak, done = std::move(done)](bool locked, const std::string& why) {
        auto engine = weak.lock();
        if (!engine) return;
        if (!locked) engine->log("Couldn't lock this computer: " + why);
        if (done) done(locked);
    });
}

// Settings -----------------------------------------------------------------

template <typename T>
void HostEngine::assign(const Setting<T>& setting, Published<T>& published, T value) {
    defaults_->set(std::string(setting.key), value);
    published.set(value);
    if constexpr (std::is_same_v<T, bool>) {
        if (setting.effect == SettingEffect::holdSleep) parts_.get<KeepAwake>().set(value);
    }
    if (!setting.field) return;  // the windows' own: nothing on the engine queue reads it
    enqueue([field = setting.field, effect = setting.effect, value](HostEngine& engine) {
        engine.engineSettings_.*field = value;
        engine.runSettingEffect(effect);
    });
}

void HostEngine::runSettingEffect(SettingEffect effect) {
    VEL_ON_QUEUE(*queue_);
    switch (effect) {
        case SettingEffect::none:
        case SettingEffect::holdSleep: return;
        case SettingEffect::restartRelay: parts_.get<RelayAgent>().restart(); return;
        case SettingEffect::applyLockScreenMode: parts_.get<ScreenLockReports>().applyLockScreenMode(); return;
        case SettingEffect::applyCover: parts_.get<ScreenCover>().applySetting(); return;
        case SettingEffect::applyPortMapping: parts_.get<RouterPortMapping>().apply(); return;
    }
}

void HostEngine::setRelayAddress(std::string value) { assign(settings::relayAddress, relayAddress, std::move(value)); }
void HostEngine::setRemoteAccess(bool value) { assign(settings::remoteAccess, remoteAccess, value); }
void HostEngine::setShareAudio(bool value) { assign(settings::shareAudio, shareAudio, value); }
void HostEngine::setShareClipboard(bool value) { assign(settings::shareClipboard, shareClipboard, value); }
void HostEngine::setLockScreenOnPhone(bool value) { assign(settings::lockScreenOnPhone, lockScreenOnPhone, value); }
void HostEngine::setCoverScreen(bool value) { assign(settings::coverScreen, coverScreen, value); }
void HostEngine::setKeepAwake(bool value) { assign(settings::keepAwake, keepAwake, value); }
void HostEngine::setReachAnywhere(bool value) { assign(settings::reachAnywhere, reachAnywhere, value); }
void HostEngine::setShowInMenuBar(bool value) { assign(settings::showInMenuBar, showInMenuBar, value); }
void HostEngine::setWindowFrame(std::string value) { assign(settings::windowFrame, windowFrame, std::move(value)); }

// Start and stop ---------------------------------------------------------------

void HostEngine::start() {
    std::weak_ptr<HostEngine> weak = weak_from_this();
    parts_.get<StreamingSession>().startWarmUp(config_.warmUpDelay, services_.warmUpEncoder);
    // Modes a killed host left switched come back before any phone can ask.
    enqueue([](HostEngine& e) { e.parts_.get<DisplayShaping>().restoreLeftovers(); });
    enqueue([](HostEngine& e) { e.startListener(); });
    enqueue([](HostEngine& e) { e.startReach(); });
    parts_.get<KeepAwake>().set(keepAwake.get());
    // The lock state is read once now and then followed through every change.
    enqueue([](HostEngine& e) {
        std::weak_ptr<HostEngine> weakEngine = e.weak_from_this();
        e.screenLock_->watch([weakEngine](bool locked) {
            auto engine = weakEngine.lock();
            if (!engine) return;
            engine->parts_.get<ScreenLockReports>().screenLockChanged(locked);
            engine->parts_.get<ScreenCover>().macLockChanged(locked);
        });
        e.parts_.get<SpacesReports>().watchChanges();
        // Every activation reaches the streaming phone; no front
        // application reaches it as the empty one.
        e.frontApp_->watch([weakEngine](const std::optional<FrontAppInfo>& app) {
            if (auto engine = weakEngine.lock()) engine->sendFrontApp(app.value_or(FrontAppInfo{}), nullptr);
        });
    });
    enqueue([](HostEngine& e) { e.parts_.get<ScreenCover>().applySetting(); });
    enqueue([](HostEngine& e) { e.followDisplaySession(); });
    if (!config_.headless) startPermissionPoll();
    silenceTimer_ = queue_->every(silenceCheckInterval, silenceCheckInterval, [weak] {
        if (auto engine = weak.lock()) engine->checkSilence();
    });
    // "ready" comes from the listener, once phones can connect.
}

void HostEngine::stop(std::function<void()> portMappingRemoved) {
    parts_.get<RouterPortMapping>().stop(std::move(portMappingRemoved));
    enqueue([](HostEngine& e) { e.quit(); });
}

void HostEngine::quit() {
    // A covered screen is locked before the host goes.
    parts_.get<ScreenCover>().quitting();
    parts_.get<DisplayShaping>().restoreAll();
    if (quitting_) return;
    quitting_ = true;
    // Nothing a phone started outlives the engine's stop: the picture, the
    // sound and the previews end now, and status and icon work still under
    // way ends without an answer, so no worker reaches the source or Qt
    // while the process ends.
    parts_.get<StreamingSession>().close();
    parts_.get<AppRequests>().close();
    parts_.get<StatusBuilder>().close();
}

double HostEngine::uptime() const { return toSeconds(queue_->now().time_since_epoch()); }

}  // namespace vel
