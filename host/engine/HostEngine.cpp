#include "host/engine/HostEngine.hpp"

#include "host/engine/EngineHook.hpp"
#include "host/engine/apps/AppRequests.hpp"
#include "host/engine/clipboard/ClipboardSync.hpp"
#include "host/engine/cover/ScreenCover.hpp"
#include "host/engine/cursor/CursorShapeReports.hpp"
#include "host/engine/displays/DisplayList.hpp"
#include "host/engine/displays/DisplayShaping.hpp"
#include "host/engine/files/DownloadsFolder.hpp"
#include "host/engine/files/FileReceiver.hpp"
#include "host/engine/input/InputHandler.hpp"
#include "host/engine/input/PointerPlacement.hpp"
#include "host/engine/keyboard/InputSourceSelection.hpp"
#include "host/engine/keyboard/KeyboardLayoutReports.hpp"
#include "host/engine/lock/MacNotices.hpp"
#include "host/engine/lock/PromptWatch.hpp"
#include "host/engine/lock/ScreenLockReports.hpp"
#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "host/engine/power/KeepAwake.hpp"
#include "host/engine/power/LidWatch.hpp"
#include "host/engine/reach/CloudPublishing.hpp"
#include "host/engine/reach/RelayAgent.hpp"
#include "host/engine/reach/RouterPortMapping.hpp"
#include "host/engine/spaces/SpacesReports.hpp"
#include "host/engine/status/MediaKeys.hpp"
#include "host/engine/status/StatusBuilder.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/LogLimiter.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

namespace vel {

namespace {

constexpr auto silenceCheckInterval = std::chrono::seconds(5);

}  // namespace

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
    makeComponents();
}

void HostEngine::makeComponents() {
    std::weak_ptr<HostEngine> weak = weak_from_this();
    limitedLog_ = std::make_unique<LogLimiter>(queue_, [](const std::string& line) { Log::engine(line); },
                                               LogLimiter::Limits{});
    const auto onEngine = [weak](auto work) { return engineHook(weak, std::move(work)); };
    pairings_->setOnChanged(onEngine([](HostEngine& e, const std::vector<PairedDevice>& devices) {
        e.publishPairedDevices(devices);
    }));

    const auto& makeHold = services_.makePowerAssertion;
    keepAwakeHold_ = std::make_unique<KeepAwake>(
        makeHold(PowerAssertion::Kind::preventIdleSystemSleep, "Velmora: keep this computer reachable from the phone"));
    auto displayHold = makeHold(PowerAssertion::Kind::preventIdleDisplaySleep, "Velmora session");
    LidWatch::Hooks lid;
    lid.streaming = onEngine([](HostEngine& e) { return e.streamingWithInfo(); });
    lid.noticeChanged = onEngine([](HostEngine& e, bool dark) { e.notices_->setLid(dark); });
    lid.wantsPhoneShape = onEngine([](HostEngine& e) { return e.displayShaping_->wantsPhoneShape(*e.streaming_->info); });
    lid.phoneShaped = onEngine([](HostEngine& e) { return e.displayShaping_->phoneShaped(); });
    lid.applyShape = onEngine([](HostEngine& e) { return e.displayShaping_->apply(*e.streaming_->info); });
    lid.reshaped = onEngine([](HostEngine& e) {
        e.startMedia(*e.streaming_->info, true, 0);
        e.sendHostInfo(*e.streaming_);
    });
    lid.log = [](const std::string& line) { Log::engine(line); };
    lidWatch_ = std::make_unique<LidWatch>(
        queue_, makeHold(PowerAssertion::Kind::preventSystemSleep, "Velmora session with the lid closed"), *machine_,
        !config_.testPattern && !config_.headless, std::move(lid));

    displays_ = std::make_unique<DisplayList>(queue_, services_.displayModes);
    InputHandler::Hooks input;
    input.shownDisplay = [media = services_.media] { return media->displayBounds(); };
    input.needsWaking = onEngine([](HostEngine& e) { return e.lockWatch_->screenLocked() || e.displays_->mainDisplayAsleep(); });
    input.canPost = onEngine([](HostEngine& e) { return e.config_.dryRunInput || e.services_.accessibilityGranted(); });
    // What the phone can cause with every message is rationed like the
    // engine's own "input ignored" lines; the summary is rationed already.
    input.log = onEngine([](HostEngine& e, const std::string& line) {
        if (line.starts_with("input ignored")) {
            e.logLimited("input ignored", line);
        } else {
            e.log(line);
        }
    });
    input.publishSummary = onEngine([](HostEngine& e, const std::string& summary) {
        e.onMain([summary](HostEngine& m) { m.inputSummary.set(summary); });
    });
    input_ = std::make_unique<InputHandler>(queue_, *injector_, services_.userActivity, std::move(input));
    pointerPlacement_ = std::make_unique<PointerPlacement>(queue_, *injector_, *displays_, config_.testPattern);
    cursorShapes_ = std::make_unique<CursorShapeReports>(
        main_, services_.cursorShapes, [weak](CursorShape shape) {
            if (auto engine = weak.lock()) engine->sendCursorShape(std::move(shape));
        });
    layoutReports_ = std::make_unique<KeyboardLayoutReports>(
        main_, services_.inputSources, [weak](const MacKeyboardInfo& layout) {
            if (auto engine = weak.lock()) engine->sendKeyboardLayout(layout);
        });
    inputSources_ = std::make_unique<InputSourceSelection>(queue_, main_, services_.inputSources);
    ClipboardSync::Hooks clipboard;
    clipboard.localChange = [weak](const std::string& text) {
        if (auto engine = weak.lock()) {
            engine->enqueue([text](HostEngine& e) {
                if (e.streaming_) e.streaming_->channel->sendOnQueue(MessageType::clipboard, bytesOf(text));
            });
        }
    };
    clipboard.pressCopy = onEngine([](HostEngine& e) { e.pressCopyChord(); });
    clipboard.copied = onEngine([](HostEngine& e, HostSession& session, const std::optional<std::string>& text) {
        e.sendClipboardText(text, session);
    });
    clipboard.log = [](const std::string& line) { Log::engine(line); };
    clipboard_ = ClipboardSync::make(queue_, main_, services_.clipboard, std::move(clipboard));
    FileReceiver::Hooks files;
    files.log = [](const std::string& line) { Log::engine(line); };
    files.saved = onEngine([](HostEngine& e, const std::string& name) {
        e.onMain([name](HostEngine& m) { m.lastReceivedFile.set(name); });
    });
    files_ = std::make_unique<FileReceiver>(queue_, services_.filesQueue,
                                            DownloadsFolder::current(config_.downloadsDirectory), std::move(files));
    SpacesReports::Hooks spaces;
    spaces.streaming = onEngine([](HostEngine& e) { return e.streaming_.get(); });
    spaces.log = [](const std::string& line) { Log::engine(line); };
    spaces_ = std::make_unique<SpacesReports>(queue_, std::move(services_.desktops), config_.dryRunInput,
                                              std::move(spaces));
    AppRequests::Hooks appHooks;
    appHooks.streaming = onEngine([](HostEngine& e) -> const StreamTarget* { return e.streaming_.get(); });
    appHooks.log = [](const std::string& line) { Log::engine(line); };
    appHooks.stills = [media = services_.media](std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) {
        media->displayPreviews(pixels, std::move(done));
    };
    apps_ = AppRequests::make(queue_, services_.appsQueue, services_.installedApps, config_.dryRunInput,
                              std::move(appHooks));
    ScreenLockReports::Hooks lock;
    lock.streaming = onEngine([](HostEngine& e) { return e.streamingWithInfo(); });
    lock.unlockedWhileStreaming = onEngine([](HostEngine& e) {
        // Keys and buttons that were down while locked are let go before
        // the picture comes back.
        e.injector_->post(InputEvent(InputEvent::ReleaseAll{}));
        if (e.media_->isRunning()) {
            e.media_->requestKeyframe();
        } else if (e.streaming_ && e.streaming_->info) {
            e.startMedia(*e.streaming_->info, false, 0);
        }
    });
    lock.wakeDisplay = onEngine([](HostEngine& e) { e.wakeDisplay(); });
    lock.displayAsleep = onEngine([](HostEngine& e) { return e.machine_->mainDisplayAsleep(); });
    lock.tellPhone = onEngine([](HostEngine& e, bool showLockScreen) {
        e.media_->setShowsLockScreen(showLockScreen);
        if (e.streaming_) e.sendHostInfo(*e.streaming_);
    });
    lock.lockScreenOnPhone = onEngine([](HostEngine& e) { return e.engineSettings_.lockScreenOnPhone; });
    lock.log = [](const std::string& line) { Log::engine(line); };
    lockWatch_ = std::make_unique<ScreenLockReports>(queue_, std::move(lock));
    promptWatch_ = std::make_unique<PromptWatch>(
        main_, services_.promptOnScreen, [weak](bool up) {
            // Found on the main queue, told on the engine queue.
            if (auto engine = weak.lock()) {
                engine->enqueue([up](HostEngine& e) {
                    if (e.streaming_) e.notices_->setPrompt(up);
                });
            }
        });
    MacNotices::Hooks notices;
    notices.send = onEngine([](HostEngine& e, const MacNotice& notice) {
        if (!e.streaming_) return false;
        e.streaming_->channel->sendOnQueue(MessageType::macNotice, VelJSON::encode(notice));
        return true;
    });
    notices.wakingUp = onEngine([](HostEngine& e) { return e.media_->wakingUp(); });
    notices.onBattery = onEngine([](HostEngine& e) { return e.machine_->isOnBattery(); });
    notices_ = std::make_unique<MacNotices>(queue_, std::move(notices));
    mediaKeys_ = std::make_unique<MediaKeys>(
        main_, services_.statusProbes, [weak](MediaKey key) {
            // Without a player to ask, the key goes to the desktop as if pressed here.
            if (auto engine = weak.lock()) {
                engine->enqueue([key](HostEngine& e) {
                    e.log("no media player to send the key to: pressing it on the desktop");
                    e.injector_->post(InputEvent(InputEvent::Media{key, true}));
                    e.injector_->post(InputEvent(InputEvent::Media{key, false}));
                });
            }
        });
    StatusBuilder::Hooks status;
    status.engineFacts = onEngine([](HostEngine& e) {
        StatusBuilder::EngineFacts facts;
        facts.hostName = e.identity_.hostName;
        facts.locked = e.lockWatch_->screenLocked() || e.lockWatch_->lockReportedToPhone();
        facts.displayAsleep = e.machine_->mainDisplayAsleep();
        facts.frontApp = e.frontApp_->current();
        // All displays at once have no picture of their own: the main one stands in.
        if (e.streaming_) {
            if (const auto id = e.media_->displayID(); id && *id != DisplayDescriptor::allDisplays) {
                facts.statusDisplay = id;
            }
        }
        return facts;
    });
    status.readSpaces = onEngine([](HostEngine& e, std::function<void(std::optional<MacSpaces>)> done) {
        e.spaces_->read(std::move(done));
    });
    status.mainFacts = [weak] {
        StatusBuilder::MainFacts facts;
        if (auto engine = weak.lock()) {
            facts.keepAwake = engine->keepAwake.get();
            facts.shareClipboard = engine->shareClipboard.get();
        }
        return facts;
    };
    status.icons = [apps = services_.installedApps](const std::vector<std::string>& ids) {
        std::map<std::string, Bytes> icons;
        for (const auto& id : ids) {
            if (auto png = apps->iconPNG(id, StatusBuilder::iconSide)) icons.emplace(id, std::move(*png));
        }
        return icons;
    };
    status.readClipboard = [clipboard = clipboard_](bool whole, std::function<void(std::optional<std::string>)> done) {
        clipboard->readForStatus(whole, std::move(done));
    };
    status.previews = [media = services_.media](std::int64_t pixels,
                                                std::function<void(std::vector<DisplayStill>)> done) {
        media->displayPreviews(pixels, std::move(done));
    };
    status_ = std::make_unique<StatusBuilder>(queue_, main_, services_.statusWorkers, services_.statusProbes,
                                              std::move(status));
    ScreenCover::Hooks cover;
    cover.enabled = onEngine([](HostEngine& e) { return e.engineSettings_.coverScreen; });
    cover.inOrder = onEngine([](HostEngine& e, CoverController::Operation operation) { e.runInOrder(std::move(operation)); });
    cover.lockMac = onEngine([](HostEngine& e, std::function<void(bool)> done) { e.lockMac(std::move(done)); });
    cover.log = [](const std::string& line) { Log::engine(line); };
    cover.stateChanged = onEngine([](HostEngine& e, bool covered, std::optional<Date> usedAt) {
        e.coverStateChanged(covered, usedAt);
    });
    cover.makeParts = services_.makeCoverParts;
    cover_ = std::make_unique<ScreenCover>(queue_, main_, services_.media,
                                           CoverController::Options{config_.coverDryRun, config_.coverGrace, 15},
                                           std::move(cover));
    makeReachComponents();

    StreamingSession::Services media;
    media.media = services_.media;
    media.makeVideoEncoder = services_.makeVideoEncoder;
    media.pointerLocation = services_.pointerLocation;
    media.screenRecordingGranted = services_.screenRecordingGranted;
    media.displayHold = std::move(displayHold);
    StreamingSession::Hooks hooks;
    hooks.listDisplays = onEngine([](HostEngine& e) { return e.displays_->list(); });
    hooks.declareUserActivity = onEngine([](HostEngine& e, double interval) { e.declareUserActivity(interval); });
    hooks.sendMacNotice = onEngine([](HostEngine& e) { e.sendMacNotice(); });
    hooks.shareAudio = onEngine([](HostEngine& e) { return e.engineSettings_.shareAudio; });
    hooks.started = onEngine([](HostEngine& e) { e.onMain([](HostEngine& m) { m.lastError.set(std::nullopt); }); });
    hooks.gaveUp = onEngine([](HostEngine& e, const std::string& text) {
        e.log(text);
        e.onMain([text](HostEngine& m) { m.lastError.set(text); });
        if (e.streaming_) e.sendHostInfo(*e.streaming_);
    });
    hooks.encoderFailed = onEngine([](HostEngine& e, const std::string& text) {
        e.log(text);
        e.onMain([text](HostEngine& m) { m.lastError.set(text); });
    });
    hooks.stoppedByItself = onEngine([](HostEngine& e, const std::string& text) {
        e.log(text);
        e.onMain([text](HostEngine& m) { m.lastError.set(text); });
    });
    hooks.encoderChanged = onEngine([](HostEngine& e) {
        if (e.streaming_) e.sendHostInfo(*e.streaming_);
        e.publishSessionSummary();
    });
    media_ = StreamingSession::make(queue_, config_, std::move(media), std::move(hooks));

    DisplayShaping::Hooks shaping;
    shaping.displayToShare = onEngine([](HostEngine& e, const ClientInfo& info) { return e.media_->displayToShare(info); });
    shaping.mainDisplay = onEngine([](HostEngine& e) { return e.displays_->mainDisplay(); });
    shaping.awakeDisplayCount = onEngine([](HostEngine& e) { return e.machine_->awakeDisplays(std::nullopt).size(); });
    shaping.listedDisplayCount = onEngine([](HostEngine& e) { return e.displays_->list().size(); });
    shaping.streamingInfo = onEngine([](HostEngine& e) {
        if (!e.media_->isRunning() || !e.streaming_) return std::optional<ClientInfo>();
        return e.streaming_->info;
    });
    shaping.reshaped = onEngine([](HostEngine& e, const ClientInfo& info) {
        e.startMedia(info, true, 0);
        if (e.streaming_) e.sendHostInfo(*e.streaming_);
    });
    shaping.log = [](const std::string& line) { Log::engine(line); };
    displayShaping_ = DisplayShaping::make(queue_, services_.displayModes, services_.displayRestoreFile,
                                           config_.testPattern, std::move(shaping));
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

void HostEngine::runInOrder(OperationChain::Operation operation) { media_->runInOrder(std::move(operation)); }

bool HostEngine::encoderWarmUpFinished() const { return media_->warmUpFinished(); }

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

void HostEngine::sendClipboardText(const std::optional<std::string>& text, HostSession& session) {
    session.channel->sendOnQueue(MessageType::clipboard, text ? bytesOf(*text) : Bytes{});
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
        if (setting.effect == SettingEffect::holdSleep) keepAwakeHold_->set(value);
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
        case SettingEffect::restartRelay: relay_->restart(); return;
        case SettingEffect::applyLockScreenMode: lockWatch_->applyLockScreenMode(); return;
        case SettingEffect::applyCover: cover_->applySetting(); return;
        case SettingEffect::applyPortMapping: portMapping_->apply(); return;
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
    media_->startWarmUp(config_.warmUpDelay, services_.warmUpEncoder);
    // Modes a killed host left switched come back before any phone can ask.
    enqueue([](HostEngine& e) { e.displayShaping_->restoreLeftovers(); });
    enqueue([](HostEngine& e) { e.startListener(); });
    enqueue([](HostEngine& e) { e.startReach(); });
    keepAwakeHold_->set(keepAwake.get());
    // The lock state is read once now and then followed through every change.
    enqueue([](HostEngine& e) {
        std::weak_ptr<HostEngine> weakEngine = e.weak_from_this();
        e.screenLock_->watch([weakEngine](bool locked) {
            auto engine = weakEngine.lock();
            if (!engine) return;
            engine->lockWatch_->screenLockChanged(locked);
            engine->cover_->macLockChanged(locked);
        });
        e.spaces_->watchChanges();
        // Every activation reaches the streaming phone; no front
        // application reaches it as the empty one.
        e.frontApp_->watch([weakEngine](const std::optional<FrontAppInfo>& app) {
            if (auto engine = weakEngine.lock()) engine->sendFrontApp(app.value_or(FrontAppInfo{}), nullptr);
        });
    });
    enqueue([](HostEngine& e) { e.cover_->applySetting(); });
    enqueue([](HostEngine& e) { e.followDisplaySession(); });
    if (!config_.headless) startPermissionPoll();
    silenceTimer_ = queue_->every(silenceCheckInterval, silenceCheckInterval, [weak] {
        if (auto engine = weak.lock()) engine->checkSilence();
    });
    // "ready" comes from the listener, once phones can connect.
}

void HostEngine::stop(std::function<void()> portMappingRemoved) {
    portMapping_->stop(std::move(portMappingRemoved));
    enqueue([](HostEngine& e) { e.quit(); });
}

void HostEngine::quit() {
    // A covered screen is locked before the host goes.
    cover_->quitting();
    displayShaping_->restoreAll();
    if (quitting_) return;
    quitting_ = true;
    // Nothing a phone started outlives the engine's stop: the picture, the
    // sound and the previews end now, and status and icon work still under
    // way ends without an answer, so no worker reaches the source or Qt
    // while the process ends.
    media_->close();
    apps_->close();
    status_->close();
}

void HostEngine::coverStateChanged(bool covered, std::optional<Date> usedAt) {
    onMain([covered, usedAt](HostEngine& m) {
        m.screenCovered.set(covered);
        m.localInputAt.set(usedAt);
    });
}

double HostEngine::uptime() const { return toSeconds(queue_->now().time_since_epoch()); }

}  // namespace vel
