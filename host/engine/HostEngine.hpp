#pragma once

#include "host/engine/EncoderWarmUp.hpp"
#include "host/engine/EngineTypes.hpp"
#include "host/engine/HostConfig.hpp"
#include "host/engine/OperationChain.hpp"
#include "kit/base/DateText.hpp"
#include "kit/base/Published.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/HostIdentity.hpp"
#include "kit/protocol/PairedDevice.hpp"
#include "kit/protocol/PairingStore.hpp"
#include "platform/input/InputInjecting.hpp"
#include "platform/power/PowerAssertion.hpp"
#include "platform/session/ScreenLocking.hpp"
#include "platform/system/UserDefaults.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The host's one central object: built once from the configuration, it holds
// every piece of host state. Published state changes only on the main queue;
// everything else lives on the engine queue ("velmora.host").
class HostEngine : public std::enable_shared_from_this<HostEngine> {
public:
    // The back ends the engine is built on; tests hand in fakes and manual queues.
    struct Services {
        std::shared_ptr<Queue> queue;  // the engine queue
        std::shared_ptr<Queue> main;   // the main queue
        std::shared_ptr<UserDefaults> defaults;
        std::shared_ptr<SecretStore> secretStore;  // the pairing store's backing store
        std::function<std::optional<std::string>()> machineName;
        std::unique_ptr<InputInjecting> injector;
        std::unique_ptr<ScreenLocking> screenLock;
        PowerAssertionFactory makePowerAssertion;
        // Whether the picture can be captured and input posted on this machine.
        std::function<bool()> screenRecordingGranted;
        std::function<bool()> accessibilityGranted;
        // Makes and drops a small video encoder once, off the engine queue.
        std::function<void()> warmUpEncoder;
    };

    // The production back ends for `config`, on the given main queue.
    static Services standardServices(const HostConfig& config, std::shared_ptr<Queue> main);

    // Builds the engine; starts nothing.
    static std::shared_ptr<HostEngine> create(const HostConfig& config, Services services);
    ~HostEngine();

    // Main thread: brings the engine to life and logs that it is ready.
    void start();
    // Any thread: returns at once; the quitting work runs on the engine queue.
    void stop();

    // One line of the engine log.
    void log(const std::string& line) const;
    // Runs `work` on the main queue if the engine still exists by then.
    void onMain(std::function<void(HostEngine&)> work);
    // Runs `work` on the engine queue; the engine stays alive until it has run.
    void enqueue(std::function<void(HostEngine&)> work);
    // Engine queue: asynchronous operations (media start and stop, window
    // exclusions) run one at a time in the order handed over.
    void runInOrder(OperationChain::Operation operation);

    // Locks this computer; with dry-run input the lock chord is printed instead.
    void lockMac();

    const HostConfig& config() const { return config_; }
    const HostIdentity& identity() const { return identity_; }
    PairingStore& store() { return *store_; }
    Queue& queue() { return *queue_; }
    Queue& mainQueue() { return *main_; }
    InputInjecting& injector() { return *injector_; }
    const EngineSettings& engineSettings() const { return engineSettings_; }  // engine queue only

    // Settings: assigned on the main thread; each assignment (also of an
    // unchanged value) writes the user defaults and runs its side effect.
    void setRelayAddress(std::string value);
    void setRemoteAccess(bool value);
    void setShareAudio(bool value);
    void setShareClipboard(bool value);
    void setLockScreenOnPhone(bool value);
    void setCoverScreen(bool value);
    void setKeepAwake(bool value);
    void setReachAnywhere(bool value);

    // The first keep-awake value from the user defaults, including the older keys.
    static bool readKeepAwakeSetting(const UserDefaults& defaults);

    // Published state.
    Published<std::string> lanStatus{"Starting…"};
    Published<std::optional<SessionSummary>> activeSession;
    Published<std::vector<PairedDevice>> pairedDevices;
    Published<bool> screenRecordingGranted{false};
    Published<bool> accessibilityGranted{false};
    Published<std::optional<std::string>> lastError;
    Published<std::string> relayAddress;
    Published<bool> remoteAccess{true};
    Published<bool> shareAudio{true};
    Published<bool> shareClipboard{true};
    Published<bool> lockScreenOnPhone{true};
    Published<bool> coverScreen{false};
    Published<bool> screenCovered{false};
    Published<std::optional<Date>> localInputAt;
    Published<bool> keepAwake{true};
    Published<bool> reachAnywhere{false};
    Published<std::optional<std::string>> cloudStatus;
    Published<std::optional<std::string>> availableUpdate;
    Published<std::string> inputSummary;
    Published<std::optional<std::string>> lastReceivedFile;

private:
    HostEngine(const HostConfig& config, Services services);
    void construct();
    // Engine queue: the side effects of the settings.
    void restartRelay();
    void applyCoverSetting();
    void applyLockScreenMode();
    void applyPortMapping();
    void warmUpFinished();
    void checkSilence();
    void quit();
    void updateSettings(std::function<void(EngineSettings&)> change, std::function<void(HostEngine&)> effect);

    HostConfig config_;
    Services services_;
    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> main_;
    std::shared_ptr<UserDefaults> defaults_;
    std::unique_ptr<PairingStore> store_;
    HostIdentity identity_;
    std::unique_ptr<InputInjecting> injector_;
    std::unique_ptr<ScreenLocking> screenLock_;
    std::unique_ptr<PowerAssertion> sleepAssertion_;
    std::unique_ptr<PowerAssertion> displayAssertion_;
    std::unique_ptr<PowerAssertion> systemAssertion_;
    std::shared_ptr<EncoderWarmUp> encoderWarmUp_ = std::make_shared<EncoderWarmUp>();
    std::shared_ptr<OperationChain> mediaChain_;

    // Engine queue state.
    EngineSettings engineSettings_;
    TimerHandle silenceTimer_;
};

}  // namespace vel
