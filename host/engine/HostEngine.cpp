#include "host/engine/HostEngine.hpp"

#include "host/media/TestPatternSource.hpp"
#include "host/media/UnavailableScreenCapture.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/keyboard/KeyChord.hpp"
#include "kit/keyboard/MacKeyCode.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/reach/NetworkAddress.hpp"
#include "platform/input/DryRunInjector.hpp"
#include "platform/input/UnavailableInjector.hpp"
#include "platform/network/LocalIPv4Address.hpp"
#include "platform/network/TcpConnectionListener.hpp"
#include "platform/system/MachineName.hpp"

namespace vel {

namespace {

constexpr auto silenceCheckInterval = std::chrono::seconds(5);
constexpr H264Encoder::Config warmUpEncoderConfig{640, 360, 30, 1'000'000};

// The source that stands in for the screen until this computer's capture
// exists: honest about it, so the user sees why no picture comes.
std::shared_ptr<MediaSource> standardMediaSource(const HostConfig& config) {
    if (config.testPattern) {
        auto source = TestPatternSource::make();
        source->setHoldsPicture(config.holdPicture);
        return source;
    }
    return std::make_shared<UnavailableScreenCapture>("Screen capture is not available in this build");
}

}  // namespace

HostEngine::Services HostEngine::standardServices(const HostConfig& config, std::shared_ptr<Queue> main) {
    Services services;
    services.queue = std::make_shared<SerialQueue>("velmora.host");
    services.main = std::move(main);
    services.defaults = std::make_shared<UserDefaults>(UserDefaults::standardFile());
    services.secretStore = config.storeDirectory ? std::make_shared<FileSecretStore>(*config.storeDirectory)
                                                 : std::make_shared<FileSecretStore>(FileSecretStore::applicationSupport("Velmora Host"));
    services.machineName = machineName;
    if (config.dryRunInput) {
        services.injector = std::make_unique<DryRunInjector>();
    } else {
        services.injector = std::make_unique<UnavailableInjector>("this build cannot post input yet.");
    }
    services.screenLock = makeUnavailableScreenLocking();
    services.makePowerAssertion = makeUnavailablePowerAssertion;
    services.screenRecordingGranted = [] { return false; };
    services.accessibilityGranted = [] { return false; };
    services.makeListener = makeTcpConnectionListener;
    services.isLocalAddress = [](const std::string& address) { return NetworkAddress::isLocal(std::string_view(address)); };
    services.localIPv4Address = [] { return vel::localIPv4Address(); };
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
    return services;
}

std::shared_ptr<HostEngine> HostEngine::create(const HostConfig& config, Services services) {
    std::shared_ptr<HostEngine> engine(new HostEngine(config, std::move(services)));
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
      screenLock_(std::move(services_.screenLock)) {}

HostEngine::~HostEngine() {
    silenceTimer_.cancel();
    reshapeTimer_.cancel();
    cursorTimer_.cancel();
}

void HostEngine::construct() {
    screenRecordingGranted.set(services_.screenRecordingGranted ? services_.screenRecordingGranted() : false);
    accessibilityGranted.set(services_.accessibilityGranted ? services_.accessibilityGranted() : false);
    mediaChain_ = std::make_shared<OperationChain>(queue_);
    media_ = services_.media ? services_.media : standardMediaSource(config_);

    const auto& make = services_.makePowerAssertion ? services_.makePowerAssertion : makeUnavailablePowerAssertion;
    sleepAssertion_ = make(PowerAssertion::Kind::preventIdleSystemSleep,
                           "Velmora: keep this Mac reachable from the phone");
    displayAssertion_ = make(PowerAssertion::Kind::preventIdleDisplaySleep, "Velmora session");
    systemAssertion_ = make(PowerAssertion::Kind::preventSystemSleep, "Velmora session with the lid closed");

    store_ = std::make_unique<PairingStore>(services_.secretStore);
    std::optional<std::string> name = config_.nameOverride;
    if (!name && services_.machineName) name = services_.machineName();
    try {
        identity_ = store_->hostIdentity(name.value_or("Mac"));
    } catch (const Error& error) {
        // The host still runs; phones paired under the unsaved identity will
        // not find it again after a restart, which the line below says.
        identity_ = {VelCrypto::newID(), name.value_or("Mac")};
        log("Couldn't save this computer's identity, so it lasts only until the host stops: " + error.description());
    }

    // The settings, without side effects; values forced by the command line
    // are not written back.
    const auto& d = *defaults_;
    EngineSettings s;
    s.relayAddress = config_.relayOverride ? config_.relayOverride->description()
                                           : d.text("relayAddress").value_or("");
    s.remoteAccess = config_.relayOverride ? true : d.boolean("remoteAccess").value_or(true);
    s.shareAudio = d.boolean("shareAudio").value_or(true);
    s.shareClipboard = d.boolean("shareClipboard").value_or(true);
    s.lockScreenOnPhone = d.boolean("lockScreenOnPhone").value_or(true);
    s.coverScreen = config_.coverDryRun ? true : config_.headless ? false : d.boolean("coverScreen").value_or(false);
    s.keepAwake = readKeepAwakeSetting(d);
    s.reachAnywhere = config_.mapPort ? true : d.boolean("reachAnywhere").value_or(false);
    engineSettings_ = s;
    relayAddress.set(s.relayAddress);
    remoteAccess.set(s.remoteAccess);
    shareAudio.set(s.shareAudio);
    shareClipboard.set(s.shareClipboard);
    lockScreenOnPhone.set(s.lockScreenOnPhone);
    coverScreen.set(s.coverScreen);
    keepAwake.set(s.keepAwake);
    reachAnywhere.set(s.reachAnywhere);

    pairedDevices.set(store_->pairedDevices());
}

bool HostEngine::readKeepAwakeSetting(const UserDefaults& defaults) {
    if (auto on = defaults.boolean("keepAwakeOn")) return *on;
    if (auto mode = defaults.text("keepAwakeMode")) return *mode != "never";
    if (auto old = defaults.boolean("keepAwake")) return *old;
    return true;
}

void HostEngine::log(const std::string& line) const { Log::engine(line); }

void HostEngine::onMain(std::function<void(HostEngine&)> work) {
    std::weak_ptr<HostEngine> weak = weak_from_this();
    main_->async([weak, work = std::move(work)] {
        if (auto engine = weak.lock()) work(*engine);
    });
}

void HostEngine::enqueue(std::function<void(HostEngine&)> work) {
    queue_->async([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

void HostEngine::runInOrder(OperationChain::Operation operation) { mediaChain_->run(std::move(operation)); }

void HostEngine::lockMac() {
    // On this platform the host's own chord is a request to the session's
    // screen lock; the printing injector still shows the chord it stands for.
    if (config_.dryRunInput) {
        for (const auto& event : keyChord({MacKeyCode::control, MacKeyCode::command}, MacKeyCode::q)) injector_->post(event);
        return;
    }
    screenLock_->lock();
}

// Settings -----------------------------------------------------------------

void HostEngine::updateSettings(std::function<void(EngineSettings&)> change,
                                std::function<void(HostEngine&)> effect) {
    enqueue([change = std::move(change), effect = std::move(effect)](HostEngine& engine) {
        change(engine.engineSettings_);
        if (effect) effect(engine);
    });
}

void HostEngine::setRelayAddress(std::string value) {
    defaults_->set("relayAddress", value);
    relayAddress.set(value);
    updateSettings([value](EngineSettings& s) { s.relayAddress = value; }, [](HostEngine& e) { e.restartRelay(); });
}

void HostEngine::setRemoteAccess(bool value) {
    defaults_->set("remoteAccess", value);
    remoteAccess.set(value);
    updateSettings([value](EngineSettings& s) { s.remoteAccess = value; }, [](HostEngine& e) { e.restartRelay(); });
}

void HostEngine::setShareAudio(bool value) {
    defaults_->set("shareAudio", value);
    shareAudio.set(value);
    updateSettings([value](EngineSettings& s) { s.shareAudio = value; }, nullptr);
}

void HostEngine::setShareClipboard(bool value) {
    defaults_->set("shareClipboard", value);
    shareClipboard.set(value);
    updateSettings([value](EngineSettings& s) { s.shareClipboard = value; }, nullptr);
}

void HostEngine::setLockScreenOnPhone(bool value) {
    defaults_->set("lockScreenOnPhone", value);
    lockScreenOnPhone.set(value);
    updateSettings([value](EngineSettings& s) { s.lockScreenOnPhone = value; },
                   [](HostEngine& e) { e.applyLockScreenMode(); });
}

void HostEngine::setCoverScreen(bool value) {
    defaults_->set("coverScreen", value);
    coverScreen.set(value);
    updateSettings([value](EngineSettings& s) { s.coverScreen = value; },
                   [](HostEngine& e) { e.applyCoverSetting(); });
}

void HostEngine::setKeepAwake(bool value) {
    defaults_->set("keepAwakeOn", value);
    keepAwake.set(value);
    sleepAssertion_->set(value);
    updateSettings([value](EngineSettings& s) { s.keepAwake = value; }, nullptr);
}

void HostEngine::setReachAnywhere(bool value) {
    defaults_->set("reachAnywhere", value);
    reachAnywhere.set(value);
    updateSettings([value](EngineSettings& s) { s.reachAnywhere = value; },
                   [](HostEngine& e) { e.applyPortMapping(); });
}

// The relay agent, the cover, the lock-screen picture and the router mapping
// arrive with their own subsystems; until then their settings are only kept.
void HostEngine::restartRelay() {}
void HostEngine::applyCoverSetting() {}
void HostEngine::applyLockScreenMode() {}
void HostEngine::applyPortMapping() {}

// Start and stop ---------------------------------------------------------------

void HostEngine::start() {
    std::weak_ptr<HostEngine> weak = weak_from_this();
    auto queue = queue_;
    encoderWarmUp_->start(config_.warmUpDelay, services_.warmUpEncoder, [weak, queue] {
        queue->async([weak] {
            if (auto engine = weak.lock()) engine->warmUpFinished();
        });
    });
    enqueue([](HostEngine& e) { e.startListener(); });
    enqueue([](HostEngine& e) { e.restartRelay(); });
    sleepAssertion_->set(keepAwake.get());
    enqueue([](HostEngine& e) { e.applyCoverSetting(); });
    silenceTimer_ = queue_->every(silenceCheckInterval, silenceCheckInterval, [weak] {
        if (auto engine = weak.lock()) engine->checkSilence();
    });
    log("Velmora Host '" + identity_.hostName + "' ready. LAN tag " + VelCrypto::lanTag(identity_.hostID) +
        ", room " + VelCrypto::roomID(identity_.hostID));
}

void HostEngine::stop() {
    enqueue([](HostEngine& e) { e.quit(); });
}

void HostEngine::quit() {}

double HostEngine::uptime() const { return toSeconds(queue_->now().time_since_epoch()); }

}  // namespace vel
