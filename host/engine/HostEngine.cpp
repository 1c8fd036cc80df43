/*
 * Builds the host engine, joins its parts and carries settings and control from the caller to the
 * engine queue. create() checks the services, then construct() reads the stored identity, settings
 * and paired phones and makes the pairing desk, the listener, the other parts and the permission
 * watch around one link, through which parts announce events and gather facts. A setting changed
 * with set() is stored and published first, then copied to engineSettings_ on the engine queue,
 * where most effects run. start() and stop() also queue much of their work there, and both need a
 * finished construct().
 */
#include "host/engine/HostEngine.hpp"
#include "host/engine/HostEngineLink.hpp"

#include "host/engine/LanListener.hpp"

#include "host/engine/cover/ScreenCover.hpp"
#include "host/engine/displays/DisplayFollow.hpp"
#include "host/engine/displays/DisplayShaping.hpp"
#include "host/engine/lock/PermissionWatch.hpp"
#include "host/engine/lock/ScreenLockReports.hpp"
#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "host/engine/pairing/PairingDesk.hpp"
#include "host/engine/power/KeepAwake.hpp"
#include "host/engine/apps/AppRequests.hpp"
#include "host/engine/apps/FrontAppReports.hpp"
#include "host/engine/lock/MacLock.hpp"
#include "host/engine/lock/ScreenLockReports.hpp"
#include "host/engine/spaces/SpacesReports.hpp"
#include "host/engine/reach/AwayReach.hpp"
#include "host/engine/status/StatusBuilder.hpp"
#include "host/engine/cursor/CursorShapeReports.hpp"
#include "host/engine/session/PartList.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "host/engine/session/PhoneSession.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/LogLimiter.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/VelText.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

namespace vel {

namespace {

constexpr auto silenceCheckInterval = std::chrono::seconds(5);

}  // namespace

// construct() uses weak_from_this(), which holds nothing until a shared_ptr owns the engine, so
// its work can't move into the constructor. The services are checked first, so a missing one
// throws before a store is read or a part is made.
std::shared_ptr<HostEngine> HostEngine::create(const HostConfig& config, Services services) {
    std::shared_ptr<HostEngine> engine(new HostEngine(config, std::move(services)));
    engine->checkServices();
    engine->construct();
    return engine;
}

HostEngine::HostEngine(const HostConfig& config, Services services)
    : config_(config),
      services_(std::move(services)) {}

HostEngine::~HostEngine() {
    // link_ is still null if checkServices() threw before construct() ran, hence the test below.
    silenceTimer_.cancel();
    // A part's work can outlive the engine with the link it keeps: it must
    // then reach none of the parts let go below, by event or by fact.
    if (link_) {
        // The engine's own event handlers hold a bare `this`, so they have to be gone before it
        // is.
        link_->events().clear();
        link_->board().clear();
    }
}

// Throws for the first service missing in this order, before construct() uses them.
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
    require(s.injector != nullptr, "injector");
    require(s.screenLock != nullptr, "screenLock");
    require(s.clipboard != nullptr, "clipboard");
    require(s.machine != nullptr, "machine");
    require(bool(s.promptOnScreen), "promptOnScreen");
    require(bool(s.makePowerAssertion), "makePowerAssertion");
    require(bool(s.screenRecordingGranted), "screenRecordingGranted");
    require(bool(s.accessibilityGranted), "accessibilityGranted");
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
    // The cloud is optional, but needs its queue when given: no cloud passes, a cloud without a
    // queue throws.
    require(!s.cloud || s.cloudQueue, "cloudQueue");
    require(s.statusProbes != nullptr, "statusProbes");
    require(!s.statusWorkers.empty(), "statusWorkers");
    require(s.frontApp != nullptr, "frontApp");
    require(s.displaySession != nullptr, "displaySession");
    PartList::requireBackEnds(s.backEnds);
}

void HostEngine::construct() {
    std::weak_ptr<HostEngine> weak = weak_from_this();
    auto store = std::make_shared<PairingStore>(services_.secretStore);
    HostIdentity identity;
    bool identitySaved = true;
    std::optional<std::string> name = config_.nameOverride;
    // The command line's name wins, and the machine is asked only without one. "Computer" serves
    // when neither gives a name.
    if (!name) name = services_.machineName();
    try {
        identity = store->hostIdentity(name.value_or("Computer"));
    } catch (const Error& error) {
        // The host still runs for the phones paired before; none pairs under
        // an identity that would not find this host again after a restart.
        identity = {VelCrypto::newID(), name.value_or("Computer")};
        identitySaved = false;
        log("Couldn't save this computer's identity, so it lasts only until the host stops: " + error.description());
    }

    // The settings, without side effects; values forced by the command line
    // are not written back.
    const auto settings = readSettings(*services_.defaults, config_);
    // Written directly, as the engine has queued no work yet. From then on set() changes it in
    // work on the engine queue.
    engineSettings_ = settings;
    publish([&](EngineState& shown) {
        shown.relayAddress = settings.relayAddress;
        shown.remoteAccess = settings.remoteAccess;
        shown.shareAudio = settings.shareAudio;
        shown.shareClipboard = settings.shareClipboard;
        shown.lockScreenOnPhone = settings.lockScreenOnPhone;
        shown.coverScreen = settings.coverScreen;
        shown.keepAwake = settings.keepAwake;
        shown.reachAnywhere = settings.reachAnywhere;
        // These three have no field in EngineSettings, so readSettings() can't bring them and they
        // are read one by one.
        shown.showInMenuBar = storedValue(*services_.defaults, settings::showInMenuBar);
        shown.showInDock = storedValue(*services_.defaults, settings::showInDock);
        shown.windowFrame = storedValue(*services_.defaults, settings::windowFrame);
    });

    // Read here, before the engine queue runs; from now on the store is
    // read and written on its own queue only.
    auto devices = store->pairedDevices();
    // The list is copied into the published state before the next line moves it into the book; the
    // other way round the windows could start with an empty list.
    publish([&](EngineState& shown) { shown.pairedDevices = devices; });
    auto book = PairedDeviceBook::make(services_.queue, services_.storeQueue, store, std::move(devices));
    limitedLog_ = std::make_shared<LogLimiter>(services_.queue, [](const std::string& line) { Log::engine(line); },
                                               LogLimiter::Limits{});
    link_ = std::make_shared<HostEngineLink>(weak);
    // Adds the engine's share whenever facts are gathered. Once the engine has gone, the facts are
    // left as they came.
    link_->board().add([weak = weak_from_this()](SessionFacts& facts) {
        auto engine = weak.lock();
        if (!engine) return;
        facts.settings = engine->engineSettings_;
        if (const auto& phone = engine->streaming()) {
            facts.streaming = true;
            facts.request = phone->info;
        }
        // lan_ is made only further down, so facts gathered before that carry no port from here.
        if (engine->lan_) facts.listenerPort = engine->lan_->port();
    });
    // What the parts announce for the engine itself: a phone to admit, and
    // the keep-awake setting changed as the user would, on the main queue.
    link_->events().on<events::ConnectionArrived>(
        [this](const events::ConnectionArrived& arrived) { accept(arrived.connection, arrived.path); });
    link_->events().on<events::KeepAwakeAsked>([this](const events::KeepAwakeAsked& asked) {
        // The wanted value is copied out of the event, which may be gone by the time the main
        // queue gets to this work. set() then stores, publishes and applies it.
        onMain([on = asked.on](HostEngine& m) { m.set(settings::keepAwake, on); });
    });
    // The book and the store are moved in here, so neither local may be used below; pairings() and
    // store() reach them through the desk. The desk and the listener get the same identity.
    desk_ = PairingDesk::make({services_.queue, std::move(book), limitedLog_, std::move(store)},
                              {identity, config_.autoApprovePairing, identitySaved}, *link_, *link_);
    lan_ = LanListener::make({services_.queue, services_.makeListener, services_.makeAdvertiser, services_.isLocalAddress,
                              services_.localIPv4Address, services_.localAddresses},
                             {identity, config_.port, config_.autoApprovePairing}, *link_);
    PartList::makeHostParts(*this, parts_, *link_);
    // After the parts: on the display server's return, the permissions are
    // asked once the keyboard's sources have reconnected.
    permissions_ = PermissionWatch::make({services_.queue, services_.main, services_.screenRecordingGranted,
                                          services_.accessibilityGranted, services_.accessibilityNotifications},
                                         {config_.headless, config_.dryRunInput}, state, *link_);
}

void HostEngine::log(const std::string& line) const { Log::engine(line); }

// These three reach through desk_, so they are valid only once construct() has made it.
PairedDeviceBook& HostEngine::pairings() { return desk_->book(); }
const HostIdentity& HostEngine::identity() const { return desk_->identity(); }
PairingStore& HostEngine::store() { return desk_->store(); }

void HostEngine::refreshPermissions() { permissions_->refresh(); }

void HostEngine::logLimited(std::string_view kind, const std::string& line) { limitedLog_->write(kind, line); }

void HostEngine::onMain(std::function<void(HostEngine&)> work) {
    // Held weakly: work still waiting when the engine goes is dropped.
    std::weak_ptr<HostEngine> weak = weak_from_this();
    services_.main->async([weak, work = std::move(work)] {
        if (auto engine = weak.lock()) work(*engine);
    });
}

void HostEngine::enqueue(std::function<void(HostEngine&)> work) {
    // Held strongly, unlike in onMain(): queued work keeps the engine alive until it has run.
    // shared_from_this() throws once the last owner has let go, so this must not be called from
    // the destructor.
    services_.queue->async([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

std::uint16_t HostEngine::listenerPort() const { return lan_->port(); }

bool HostEngine::encoderWarmUpFinished() const { return parts_.get<StreamingSession>().warmUpFinished(); }

void HostEngine::lockMac(std::function<void(bool locked)> done) {
    VEL_ON_QUEUE(*services_.queue);
    parts_.get<MacLock>().lock(std::move(done));
}

// Settings -----------------------------------------------------------------

template <typename T>
void HostEngine::set(const Setting<T>& setting, std::type_identity_t<T> value) {
    // Storing and publishing come before the engine queue hears of the change, so the windows can
    // show the new value while its effect still waits.
    services_.defaults->set(std::string(setting.key), value);
    publish([&](EngineState& shown) { shown.*setting.shown = value; });
    // Keep-awake is applied here, not on the engine queue, so runSettingEffect() has nothing left
    // to do for holdSleep. The type is tested at compile time because the part takes a bool, which
    // a std::string can't become.
    if constexpr (std::is_same_v<T, bool>) {
        if (setting.effect == SettingEffect::holdSleep) parts_.get<KeepAwake>().set(value);
    }
    if (!setting.field) return;  // the windows' own: nothing on the engine queue reads it
    // Takes the member pointer and the effect by value, since this may run after set() has
    // returned.
    enqueue([field = setting.field, effect = setting.effect, value](HostEngine& engine) {
        // The value goes in before the effect runs, because facts gathered during the effect read
        // engineSettings_ through the board.
        engine.engineSettings_.*field = value;
        engine.runSettingEffect(effect);
    });
}

// The template's body is in this file, so other files link against these two instances. A setting
// of another type needs its own line here.
template void HostEngine::set(const Setting<bool>&, bool);
template void HostEngine::set(const Setting<std::string>&, std::string);

void HostEngine::publish(const std::function<void(EngineState&)>& change) { state.update(change); }

void HostEngine::runSettingEffect(SettingEffect effect) {
    VEL_ON_QUEUE(*services_.queue);
    switch (effect) {
        case SettingEffect::none:
        case SettingEffect::holdSleep: return;
        case SettingEffect::restartRelay: parts_.get<AwayReach>().restartRelay(); return;
        case SettingEffect::applyLockScreenMode: parts_.get<ScreenLockReports>().applyLockScreenMode(); return;
        case SettingEffect::applyCover: parts_.get<ScreenCover>().applySetting(); return;
        case SettingEffect::applyPortMapping: parts_.get<AwayReach>().applyPortMapping(); return;
    }
}

// Start and stop ---------------------------------------------------------------

void HostEngine::start() {
    std::weak_ptr<HostEngine> weak = weak_from_this();
    parts_.get<StreamingSession>().startWarmUp(config_.warmUpDelay, services_.warmUpEncoder);
    // Modes a killed host left switched come back before any phone can ask.
    enqueue([](HostEngine& e) { e.parts_.get<DisplayShaping>().restoreLeftovers(); });
    // Queued behind the restore above; swapping the two could let a phone in first.
    enqueue([](HostEngine& e) { e.lan_->start(); });
    enqueue([](HostEngine& e) { e.parts_.get<AwayReach>().start(); });
    // set() acts only when a setting is changed, so the stored value is applied once here. The
    // cover's applySetting() below does the same for its setting.
    parts_.get<KeepAwake>().set(state.get().keepAwake);
    // The lock state is read once now and then followed through every change.
    enqueue([](HostEngine& e) {
        // Weak, because the engine owns its parts and a callback they keep: a strong hold could
        // keep the engine alive for good. The silence timer below is held off in the same way.
        std::weak_ptr<HostEngine> weakEngine = e.weak_from_this();
        e.parts_.get<MacLock>().watch([weakEngine](bool locked) {
            auto engine = weakEngine.lock();
            if (!engine) return;
            engine->parts_.get<ScreenLockReports>().screenLockChanged(locked);
            engine->parts_.get<ScreenCover>().macLockChanged(locked);
        });
        e.parts_.get<SpacesReports>().watchChanges();
        e.parts_.get<FrontAppReports>().start();
    });
    enqueue([](HostEngine& e) { e.parts_.get<ScreenCover>().applySetting(); });
    enqueue([](HostEngine& e) { e.parts_.get<DisplayFollow>().start(); });
    if (!config_.headless) permissions_->startPolling();
    silenceTimer_ = services_.queue->every(silenceCheckInterval, silenceCheckInterval, [weak] {
        if (auto engine = weak.lock()) engine->checkSilence();
    });
    // "ready" comes from the listener, once phones can connect.
}

void HostEngine::stop(std::function<void()> portMappingRemoved) {
    // Called straight from the caller's thread and handed the callback, while the rest of the stop
    // waits on the engine queue. So stop() can return before quit() has run; the queued work keeps
    // the engine alive until then.
    parts_.get<AwayReach>().stop(std::move(portMappingRemoved));
    enqueue([](HostEngine& e) { e.quit(); });
}

void HostEngine::quit() {
    // A covered screen is locked before the host goes.
    parts_.get<ScreenCover>().quitting();
    parts_.get<DisplayShaping>().restoreAll();
    // A repeated quit() still goes through the cover and the displays above, then ends here, so
    // the parts below are closed once.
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

void HostEngine::previewAwayStopped() {
    set(settings::reachAnywhere, true);
    // set() has saved reachAnywhere and queued its effect as for a user's change; this then
    // publishes a failed port status by hand, without waiting for a report from the port mapper.
    publish([](EngineState& shown) {
        shown.portStatus = PortMapperStatus::failed(VelText::translate(
            "Your router isn't forwarding Velmora. Turn on UPnP (or NAT-PMP) in its settings; it can switch off "
            "after a router update or restart. Velmora checks again every 2 minutes."));
    });
}


}  // namespace vel
