#pragma once

#include "host/engine/EncoderWarmUp.hpp"
#include "host/engine/EngineTypes.hpp"
#include "host/engine/HostConfig.hpp"
#include "host/engine/HostSession.hpp"
#include "host/engine/MediaChoices.hpp"
#include "host/engine/OperationChain.hpp"
#include "host/engine/PairingRequest.hpp"
#include "host/engine/WidgetStatus.hpp"
#include "host/media/MediaSource.hpp"
#include "kit/base/DateText.hpp"
#include "kit/base/Published.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/FrontAppInfo.hpp"
#include "kit/mac/MacCommand.hpp"
#include "kit/media/CursorShape.hpp"
#include "kit/media/encoding/AudioEncoder.hpp"
#include "kit/media/encoding/H264Encoder.hpp"
#include "kit/media/VideoFrame.hpp"
#include "kit/protocol/messages/HostInfo.hpp"
#include "kit/protocol/pairing/HostIdentity.hpp"
#include "kit/protocol/pairing/PairedDevice.hpp"
#include "kit/protocol/pairing/PairingStore.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "platform/discovery/Advertiser.hpp"
#include "platform/input/InputInjecting.hpp"
#include "platform/network/ConnectionListener.hpp"
#include "platform/power/PowerAssertion.hpp"
#include "platform/session/ScreenLocking.hpp"
#include "platform/system/UserDefaults.hpp"

#include <cstdint>
#include <functional>
#include <map>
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
        // Opens the LAN listener on the engine queue.
        ConnectionListenerFactory makeListener;
        // Whether a peer's address is on the local network; only such peers
        // may pair. Missing: no peer is local.
        std::function<bool(const std::string& address)> isLocalAddress;
        // This computer's private IPv4 address, when it has one.
        std::function<std::optional<std::string>()> localIPv4Address;
        // Announces the listener on the local network.
        AdvertiserFactory makeAdvertiser;
        // The picture and sound of a streaming session. Missing: the test
        // pattern when the configuration asks for it, else the screen.
        std::shared_ptr<MediaSource> media;
        // Makes a session's video encoder; throws when it cannot. Missing:
        // the H.264 encoder.
        std::function<std::unique_ptr<H264Encoder>(const H264Encoder::Config&)> makeVideoEncoder;
        // Where the pointer is, in global display coordinates; none while
        // that cannot be known.
        std::function<std::optional<Point>()> pointerLocation;
    };

    // The production back ends for `config`, on the given main queue.
    static Services standardServices(const HostConfig& config, std::shared_ptr<Queue> main);

    // Builds the engine; starts nothing.
    static std::shared_ptr<HostEngine> create(const HostConfig& config, Services services);
    // Its connections, listener and timers belong to the engine queue, so
    // the last owner lets it go there (or once that queue has stopped).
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

    // Engine queue: admits one framed connection that arrived on `path`
    // (the LAN listener's, or one the relay hands over).
    void accept(std::shared_ptr<FramedConnection> connection, PathKind path);
    // Any thread: ends the streaming session as the user's own choice.
    void disconnect();
    // Any thread: forgets a paired phone and ends every session it holds.
    void removeDevice(const PairedDevice& device);

    // Engine queue: what tests and the user interface may look at.
    const std::map<std::string, std::shared_ptr<HostSession>>& sessions() const { return sessions_; }
    const std::shared_ptr<HostSession>& streaming() const { return streaming_; }
    std::uint16_t listenerPort() const { return listenerPort_; }
    // The encoder warm-up has ended and the engine has acted on it.
    bool encoderWarmUpFinished() const { return warmUpSeen_; }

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
    Published<std::vector<PairingRequest>> pendingPairings;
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
    void quit();
    void updateSettings(std::function<void(EngineSettings&)> change, std::function<void(HostEngine&)> effect);
    double uptime() const;

    // The LAN listener and admission.
    void startListener();
    void listenerReady(std::uint16_t port);
    void listenerFailed(const Error& error);
    void handleNewConnection(std::unique_ptr<Transport> transport, const std::string& remoteAddress);
    void channelEstablished(HostSession& session);
    void handshakeTimedOut(HostSession& session);

    // Authentication and pairing approval.
    SecureChannel::HostDecision resolveHello(const HandshakeHello& hello, PathKind path);
    void requestPairing(HostSession& session, const HandshakeHello& hello, const std::string& code);
    struct PairingAnswer;
    void answerPairing(const std::shared_ptr<PairingAnswer>& pairing, bool approve);
    void finishPairing(HostSession& session, const HandshakeHello& hello, bool approve);
    void addPendingPairing(PairingRequest request);
    void removePendingPairing(const std::string& requestID);
    void publishPairedDevices(std::vector<PairedDevice> devices);

    // Dispatch and the session's life.
    void handleMessage(MessageType type, Bytes payload, HostSession& session);
    void handleClientHello(HostSession& session, const Bytes& payload);
    void handleSettings(HostSession& session, const Bytes& payload);
    void handleBye(HostSession& session, const Bytes& payload);
    void handleStatusRequest(HostSession& session, const Bytes& payload);
    void checkSilence();
    void sessionClosed(HostSession& session, const ErrorPtr& error);
    void endStreaming(bool onPurpose, bool leftApp);
    void removeDeviceOnQueue(const PairedDevice& device);

    // Session start and settings.
    void lockRequested(HostSession& session, const ClientInfo& info);
    void startStreaming(const std::shared_ptr<HostSession>& session, const ClientInfo& info);
    void recordSeen(const std::string& deviceID, const std::string& name);
    void applySettings(const ClientInfo& info, const std::optional<ClientInfo>& previous);
    void sendFrontApp(const FrontAppInfo& app, HostSession* target);
    void publishSessionSummary();

    // The host description.
    HostInfo hostInfo(const HostSession& session);
    void sendHostInfo(HostSession& session);
    std::string effectiveRelayAddress() const;
    std::optional<RelayEndpoint> advertisedRelay() const;
    AwayStatus awayStatus() const;

    // The widgets' commands and status.
    void runWidgetCommand(const MacCommand& command, const std::shared_ptr<HostSession>& session,
                          const ClientInfo& info);
    void sendCommandStatus(const MacCommand& command, const std::weak_ptr<HostSession>& session);
    void buildStatus(bool icons, std::optional<std::int64_t> picture, bool includeClipboard,
                     std::function<void(WidgetStatus)> completion);
    void applyKeepAwakeCommand(bool on);

    // What the subsystems that are not here yet do for a session: media,
    // input, files, spaces, the clipboard, the cover, the lock watch, Mac
    // notices, display shaping and the Mac's probes. Each does nothing (or
    // gives the empty answer) until its subsystem arrives.
    void handleInput(HostSession& session, const Bytes& payload);
    void requestKeyframe();
    void writeClipboardFromPhone(const Bytes& payload);
    void handleFileMessage(MessageType type, const Bytes& payload, HostSession& session);
    void selectInputSource(const Bytes& payload);
    void handleAppRequest(MessageType type, const Bytes& payload, HostSession& session);
    void copySelection(HostSession& session);
    void showSpace(const Bytes& payload);
    void discardIncomingFiles(HostSession& session);
    void coverSessionStarted(bool drawsOwnPointer);
    void coverPointerChanged(bool drawsOwnPointer);
    void coverSessionEnded(bool onPurpose, bool leftApp);
    void postAccessibilityNotification(const std::string& deviceName);
    FrontAppInfo frontmostAppInfo();
    void startSpacesReports(HostSession& session);
    void stopSpacesReports();
    void reportSpaces();
    void startClipboardSync();
    void stopClipboardSync();
    void setClipboardText(const std::string& text);
    void pressMediaKey(int key);
    void showSpaceByCommand(std::uint64_t space);
    void dropAudioEncoder();
    void dropVideoEncoder();
    void placePointerOnSharedDisplay(const ClientInfo& info);
    void placePointerOnDisplay(std::optional<std::uint32_t> display, std::optional<std::uint32_t> previous);
    std::optional<std::uint32_t> displayToShare(const ClientInfo& info);
    std::optional<std::uint32_t> mediaDisplayID();
    bool mainDisplayAsleep();
    void declareUserActivity(double minInterval);
    void startMedia(const ClientInfo& info, bool restart, int attempt);
    void reconfigureMedia(const ClientInfo& info);
    void stopMediaSource(OperationChain::Done done);
    void setBitrate(const ClientInfo& info);
    void sendMacNotice();
    void startCursorShapeWatcher();
    void stopCursorShapeWatcher();
    void startKeyboardLayoutReports();
    void hideLockScreenOnPhone();
    void lockWatchSessionStarted();
    void lockWatchSessionEnded();
    bool lockReportedToPhone() const;
    bool screenLocked() const;
    void startCursorTimer();
    void stopCursorTimer();
    void startSessionWatchers();
    void stopSessionWatchers();
    void setPromptWatch(bool on);
    void setLidWatch(bool on);
    void cancelPreviewTask();
    bool applyDisplayShape(const ClientInfo& info);
    void reshapeDisplay();
    void scheduleDisplayRestore(double delaySeconds);
    std::vector<ListedDisplay> listDisplays();
    std::optional<std::vector<std::string>> macAddresses();
    std::optional<bool> largerTextState(const std::optional<ClientInfo>& info);
    std::optional<std::string> publicAddress() const;

    // The media pipeline: choosing, starting and restarting capture.
    struct CaptureStart;
    MediaChoices mediaChoices();
    std::int64_t frameRate(const ClientInfo& info);
    Size streamSize(const ClientInfo& info);
    std::int64_t bitrate(const ClientInfo& info, double width, double height) const;
    void installMediaCallbacks();
    void reconfigureInOrder(std::int64_t fps, bool showsCursor, Size size);
    static void captureStart(std::weak_ptr<HostEngine> weak, const CaptureStart& request,
                             std::shared_ptr<MediaSource> media, std::shared_ptr<Queue> queue,
                             OperationChain::Done done);
    void beginCapture(const CaptureStart& request, OperationChain::Done done);
    bool isCurrentCapture(std::int64_t generation) const;
    void captureResult(const CaptureStart& request, const std::optional<CaptureError>& failure);
    void captureStarted(std::int64_t generation);
    void captureFailed(const CaptureError& error, const ClientInfo& info, int attempt);
    void retryCapture(const std::weak_ptr<HostSession>& session, const ClientInfo& info, int attempt);
    void giveUpCapture(const std::string& text);

    // Video, sound and the pointer.
    void encodeFrame(std::shared_ptr<const PixelBuffer> picture, std::int64_t timeMicros, bool forceKeyframe);
    bool makeEncoder(const ClientInfo& info, int width, int height);
    void sendVideoFrame(const VideoFrame& frame);
    void sendAudio(const PcmBuffer& sound);
    void sendCursorPosition();
    void sendCursorShape(CursorShape shape);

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
    std::shared_ptr<MediaSource> media_;

    std::unique_ptr<ConnectionListener> listener_;
    std::unique_ptr<Advertiser> advertiser_;

    // Engine queue state.
    EngineSettings engineSettings_;
    TimerHandle silenceTimer_;
    std::uint16_t listenerPort_ = 0;
    std::map<std::string, std::shared_ptr<HostSession>> sessions_;
    std::shared_ptr<HostSession> streaming_;
    bool wakingUp_ = false;
    bool mediaRunning_ = false;
    std::int64_t mediaGeneration_ = 0;
    Size encoderSize_;
    std::int64_t targetFPS_ = 60;
    TimerHandle reshapeTimer_;
    std::unique_ptr<H264Encoder> encoder_;
    std::unique_ptr<AudioEncoder> audioEncoder_;
    std::optional<AudioConfig> sentAudioConfig_;
    std::int64_t captureGeneration_ = 0;  // the generation of the full start the source runs on
    std::optional<std::int64_t> fakeAsleepLeft_;  // copied from the configuration on first use
    TimerHandle cursorTimer_;
    std::optional<std::pair<float, float>> lastCursor_;
    bool warmUpSeen_ = false;
};

}  // namespace vel
