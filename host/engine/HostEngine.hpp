#pragma once

#include "host/cover/CoverController.hpp"
#include "host/engine/EngineState.hpp"
#include "host/engine/EngineTypes.hpp"
#include "host/engine/HostConfig.hpp"
#include "host/engine/HostSession.hpp"
#include "host/engine/pairing/PairingRequest.hpp"
#include "host/engine/session/BackEnds.hpp"
#include "host/engine/session/HostParts.hpp"
#include "host/engine/session/SessionFacts.hpp"
#include "host/engine/settings/Settings.hpp"
#include "host/engine/streaming/OperationChain.hpp"
#include "host/media/MediaSource.hpp"
#include "kit/base/DateText.hpp"
#include "kit/base/Published.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/FrontAppInfo.hpp"
#include "kit/mac/MacCommand.hpp"
#include "kit/mac/MacStatus.hpp"
#include "kit/media/CursorShape.hpp"
#include "kit/media/encoding/H264Encoder.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "kit/protocol/pairing/HostIdentity.hpp"
#include "kit/protocol/messages/HostInfo.hpp"
#include "kit/protocol/VelProtocol.hpp"
#include "kit/protocol/pairing/PairedDevice.hpp"
#include "kit/protocol/pairing/PairingStore.hpp"
#include "kit/reach/Connector.hpp"
#include "kit/reach/PortMapperStatus.hpp"
#include "kit/reach/RelayHostAgent.hpp"
#include "platform/discovery/Advertiser.hpp"
#include "platform/apps/InstalledApps.hpp"
#include "platform/clipboard/Clipboard.hpp"
#include "platform/display/DisplayModes.hpp"
#include "platform/display/DisplaySession.hpp"
#include "platform/input/InputInjecting.hpp"
#include "platform/network/ConnectionListener.hpp"
#include "platform/network/PathMonitor.hpp"
#include "platform/power/MachineState.hpp"
#include "platform/power/PowerAssertion.hpp"
#include "platform/power/UserActivity.hpp"
#include "platform/session/Desktops.hpp"
#include "platform/session/FrontApplication.hpp"
#include "platform/session/ScreenLocking.hpp"
#include "platform/status/StatusProbes.hpp"
#include "platform/system/UserDefaults.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vel {

class AwayNotifications;
class AccessibilityNotifications;
class HostEngineLink;
class CloudDirectory;
class CursorShapeWatcher;
class InputSources;
class PortMapperNetwork;
class LanListener;
class LogLimiter;
class PairedDeviceBook;
class PairingDesk;
class PermissionWatch;
class PhoneSession;
struct PartList;

// The error of an engine built without one of its back ends.
class MissingServiceError : public Error {
public:
    explicit MissingServiceError(const std::string& name)
        : Error("The host engine was built without its '" + name + "' back end") {}
};

// The host's one central object, built once from the configuration: it
// admits connections, pairs phones, dispatches their messages, runs the
// streaming session's life and publishes the state the user interface
// shows. Each capability is a part of its own, made by the part list; parts
// read facts and announce events through the engine's link, never through
// the engine or each other. Published state changes only on the main
// queue; everything else lives on the engine queue ("velmora.host"), except
// the pairing store's disk work, which runs on a store queue, and received
// files' writing, which runs on a files queue.
class HostEngine : public std::enable_shared_from_this<HostEngine> {
public:
    // The back ends the engine is built on; tests hand in fakes and manual
    // queues. Every one must be set, and the back ends the part list needs
    // added: create() refuses a missing one.
    struct Services {
        std::shared_ptr<Queue> queue;       // the engine queue
        std::shared_ptr<Queue> main;        // the main queue
        std::shared_ptr<Queue> storeQueue;  // where the pairing store reads and writes
        std::shared_ptr<Queue> filesQueue;  // where received files are written and saved
        std::shared_ptr<UserDefaults> defaults;
        std::shared_ptr<SecretStore> secretStore;  // the pairing store's backing store
        std::function<std::optional<std::string>()> machineName;
        std::unique_ptr<InputInjecting> injector;
        std::unique_ptr<ScreenLocking> screenLock;
        // The lid, the power source, the lit displays, the hardware addresses.
        std::unique_ptr<MachineState> machine;
        // Main queue: whether a prompt that only the computer's own keyboard
        // can answer is on its screen.
        std::function<bool()> promptOnScreen;
        PowerAssertionFactory makePowerAssertion;
        // Whether the picture can be captured and input posted on this machine.
        std::function<bool()> screenRecordingGranted;
        std::function<bool()> accessibilityGranted;
        // Makes and drops a small video encoder once, off the engine queue.
        std::function<void()> warmUpEncoder;
        // Opens the LAN listener on the engine queue.
        ConnectionListenerFactory makeListener;
        // Whether a peer's address is on the local network; only such peers
        // may pair.
        std::function<bool(const std::string& address)> isLocalAddress;
        // This computer's private IPv4 address, when it has one.
        std::function<std::optional<std::string>()> localIPv4Address;
        // Every address of this computer a phone could connect to: all but
        // loopback and link-local ones, IPv4 first.
        std::function<std::vector<std::string>()> localAddresses;
        // Announces the listener on the local network.
        AdvertiserFactory makeAdvertiser;
        // The picture and sound of a streaming session.
        std::shared_ptr<MediaSource> media;
        // The displays and their modes, and the file that records every
        // mode the host switches until it is back.
        std::shared_ptr<DisplayModes> displayModes;
        std::filesystem::path displayRestoreFile;
        // Makes a session's video encoder; throws when it cannot.
        std::function<std::unique_ptr<H264Encoder>(const H264Encoder::Config&)> makeVideoEncoder;
        // Where the pointer is, in global display coordinates; none while
        // that cannot be known.
        std::function<std::optional<Point>()> pointerLocation;
        // The keyboard's layouts, read and switched on the main queue.
        std::shared_ptr<InputSources> inputSources;
        // The router port mapper's own queue, which its network waits block,
        // and its way to the router.
        std::shared_ptr<Queue> portMapperQueue;
        std::shared_ptr<PortMapperNetwork> portMapperNetwork;
        // The desktop's applications, and the worker queue where they are
        // listed, drawn and opened (never the main queue: Qt's must stay free).
        std::shared_ptr<InstalledApps> installedApps;
        std::shared_ptr<Queue> appsQueue;
        // The screen cover's windows, local-input watch and emergency lock,
        // made on the engine queue when the cover is first needed. Unset
        // where no window can exist (headless): the cover then lives in its
        // rules and log only.
        std::function<CoverController::Parts()> makeCoverParts;
        // The desktop's clipboard (one that is never available without a display).
        std::shared_ptr<Clipboard> clipboard;
        // Dials relays on the engine queue: the relay agent's connections
        // and the outside probe.
        std::optional<Connector> relayConnector;
        // Where the outside probe asks whether the router's forward answers:
        // the default relay, whatever relay the user chose.
        RelayEndpoint probeRelay{std::string(VelProtocol::defaultRelay), VelProtocol::defaultRelayPort};
        // Follows the network path on the engine queue.
        PathMonitorFactory makePathMonitor;
        // Application mode only (the shell hands them over): the cloud
        // directory, the queue its blocking work runs on, and the user's
        // notification about away access. A headless host has none.
        std::shared_ptr<CloudDirectory> cloud;
        std::shared_ptr<Queue> cloudQueue;
        std::shared_ptr<AwayNotifications> awayNotifications;
        // Application mode only: the user's notification that a phone
        // cannot type or click here.
        std::shared_ptr<AccessibilityNotifications> accessibilityNotifications;
        // This computer's figures and media players for the widgets, read on
        // the status workers (at least one; never the engine or main queue).
        std::shared_ptr<StatusProbes> statusProbes;
        std::vector<std::shared_ptr<Queue>> statusWorkers;
        // The application of the active window, on the engine queue.
        std::unique_ptr<FrontApplication> frontApp;
        // The display server every X-facing part follows: reached or not,
        // and its displays now.
        std::shared_ptr<DisplaySession> displaySession;
        // What one part alone uses, kept by the type that part asks for; the
        // part list says which of them the engine cannot be built without.
        BackEnds backEnds;
    };

    // Builds the engine; starts nothing. Throws MissingServiceError for a
    // back end left unset.
    static std::shared_ptr<HostEngine> create(const HostConfig& config, Services services);
    // Its connections, listener and timers belong to the engine queue, so
    // the last owner lets it go there (or once that queue has stopped).
    ~HostEngine();

    // Main thread: brings the engine to life and logs that it is ready.
    void start();
    // Any thread: returns at once; the quitting work runs on the engine queue:
    // a covered screen locks, display modes come back, the stream ends,
    // status, icon and preview work still under way ends unanswered, and
    // phones' messages other than their goodbye go unheeded from then on.
    // `portMappingRemoved` runs on the port mapper's queue once the router's
    // mapping is gone.
    void stop(std::function<void()> portMappingRemoved = {});

    // One line of the engine log.
    void log(const std::string& line) const;
    // Engine queue: one line of a kind that strangers, or a phone in a loop,
    // can cause as often as they like; at most 10 of each kind per 10 s are
    // written, then one line says how many were left out.
    void logLimited(std::string_view kind, const std::string& line);
    // Runs `work` on the main queue if the engine still exists by then.
    void onMain(std::function<void(HostEngine&)> work);
    // Runs `work` on the engine queue; the engine stays alive until it has run.
    void enqueue(std::function<void(HostEngine&)> work);

    // Main thread: asks the probes again whether the picture can be
    // captured and input posted, publishes what changed and tells a
    // streaming phone. The windows call it whenever they come on screen.
    void refreshPermissions();

    // Engine queue: locks this computer; `done` learns whether the lock was
    // reported (with dry-run input the lock chord is printed instead, which
    // counts as done).
    void lockMac(std::function<void(bool locked)> done = {});

    // Engine queue: admits one framed connection that arrived on `path`
    // (the LAN listener's, or one the relay hands over).
    void accept(std::shared_ptr<FramedConnection> connection, PathKind path);
    // Any thread: ends the streaming session as the user's own choice.
    void disconnect();
    // Any thread: forgets a paired phone and ends every session it holds.
    void removeDevice(const PairedDevice& device);

    // Engine queue: what tests and the user interface may look at.
    const std::map<std::string, std::shared_ptr<HostSession>>& sessions() const { return sessions_; }
    const std::shared_ptr<HostSession>& streaming() const;
    std::uint16_t listenerPort() const;
    // The encoder warm-up has ended and the engine has acted on it.
    bool encoderWarmUpFinished() const;
    // The paired phones the engine admits; changes reach the store.
    PairedDeviceBook& pairings();
    // The host's long-lived capabilities; engine queue.
    const HostParts& parts() const { return parts_; }

    const HostIdentity& identity() const;
    // Read from the store queue (or once that is idle).
    PairingStore& store();
    const EngineSettings& engineSettings() const { return engineSettings_; }  // engine queue only
    // The one owner of the settings file in this process: whatever else
    // keeps a value there (the Downloads answer, the update reminder) writes
    // through this object, so no writer drops what another set.
    const std::shared_ptr<UserDefaults>& defaults() const { return services_.defaults; }

    // Settings: assigned on the main thread; each assignment (also of an
    // unchanged value) writes the user defaults, publishes the value and
    // runs its side effect.
    template <typename T>
    void set(const Setting<T>& setting, std::type_identity_t<T> value);

    // Main thread: shows the menu as it looks once away access stopped
    // working (the menu preview): reach-anywhere on, the router not forwarding.
    void previewAwayStopped();


    // Main thread: what the user interface shows; `publish` changes it there.
    Published<EngineState> state;
    void publish(const std::function<void(EngineState&)>& change);

private:
    HostEngine(const HostConfig& config, Services services);
    friend struct PartList;
    void construct();
    void checkServices() const;
    void runSettingEffect(SettingEffect effect);
    void quit();


    // Admission.
    void channelEstablished(HostSession& session);

    // Dispatch and the session's life.
    void handleMessage(MessageType type, Bytes payload, HostSession& session);
    void handleClientHello(HostSession& session, const Bytes& payload);
    void handleSettings(HostSession& session, const Bytes& payload);
    void handleBye(HostSession& session, const Bytes& payload);
    void checkSilence();
    void sessionClosed(HostSession& session, const ErrorPtr& error);

    // Session start and settings.
    void startStreaming(const std::shared_ptr<HostSession>& session, const ClientInfo& info);

    HostConfig config_;
    Services services_;
    std::shared_ptr<LanListener> lan_;

    // What the parts ask of the engine (the facts they read and the events
    // they announce), the host's long-lived capabilities, and the streaming
    // phone's session while there is one.
    std::shared_ptr<HostEngineLink> link_;
    HostParts parts_;
    std::unique_ptr<PhoneSession> phone_;

    // Engine queue state.
    std::shared_ptr<LogLimiter> limitedLog_;
    EngineSettings engineSettings_;
    TimerHandle silenceTimer_;
    std::shared_ptr<PermissionWatch> permissions_;  // main queue
    std::map<std::string, std::shared_ptr<HostSession>> sessions_;
    std::uint64_t admissions_ = 0;
    // Stopped: phones' messages other than their goodbye go unheeded.
    bool quitting_ = false;
    // Authentication and pairing approval.
    std::shared_ptr<PairingDesk> desk_;
};

}  // namespace vel
