#pragma once

#include "kit/base/Queue.hpp"
#include "kit/client/ClientRoute.hpp"
#include "kit/client/ClientState.hpp"
#include "kit/mac/FrontAppInfo.hpp"
#include "kit/mac/MacApp.hpp"
#include "kit/mac/MacKeyboardInfo.hpp"
#include "kit/mac/MacSpaces.hpp"
#include "kit/mac/MacStatus.hpp"
#include "kit/mac/StatusRequest.hpp"
#include "kit/protocol/messages/AudioConfig.hpp"
#include "kit/protocol/messages/ClientInfo.hpp"
#include "kit/protocol/messages/FileTransfer.hpp"
#include "kit/protocol/messages/HostInfo.hpp"
#include "kit/protocol/messages/InputEvent.hpp"
#include "kit/protocol/messages/MacNotice.hpp"
#include "kit/protocol/pairing/ClientIdentity.hpp"
#include "kit/protocol/pairing/PairedHost.hpp"
#include "kit/protocol/secure/SecureChannel.hpp"
#include "kit/reach/Connector.hpp"
#include "kit/reach/NetworkEndpoint.hpp"
#include "kit/reach/RelayDialer.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vel {

struct VideoFrame;
struct CursorShape;

// The phone's side of a session with a host: pairing, connecting by one of
// three routes, the handshake, keep-alive pings with round-trip times, the
// host's silence, and the messages and requests of a session. Every way a
// connection ends becomes one of a few states with a text to show.
//
// All work runs on the client's own serial queue; every callback is called
// there. Set the callbacks before the first pair or connect (or from the
// queue). pair, connect, disconnect, update and sendFile hop onto the queue
// and return at once; the other requests may be called from any thread.
// Always owned through a shared_ptr.
class VelClient : public std::enable_shared_from_this<VelClient> {
    struct Passkey {};

public:
    using State = ClientState;
    using Route = ClientRoute;

    // The queue everything runs on and how connections are opened; tests
    // pass a manual queue with in-memory links.
    struct Services {
        std::shared_ptr<Queue> queue;
        Connector connector;
    };
    // A serial queue "velmora.client" and TCP connections.
    static Services standardServices();

    static constexpr std::chrono::seconds directTimeout{6};
    static constexpr std::chrono::seconds remoteTimeout{12};
    static constexpr double firstPing = 0.5;
    static constexpr double pingInterval = 2.0;
    static constexpr double defaultSilenceLimit = 10.0;
    // File sending keeps about this much queued in the connection.
    static constexpr std::int64_t fileBacklogLimit = 1'000'000;
    static constexpr double filePollInterval = 0.01;
    // The host's preview size the phone asks for.
    static constexpr std::int64_t previewPixels = 480;

    static std::shared_ptr<VelClient> make(ClientIdentity identity, Services services = standardServices());
    VelClient(Passkey, ClientIdentity identity, Services services);
    ~VelClient();
    VelClient(const VelClient&) = delete;
    VelClient& operator=(const VelClient&) = delete;

    const ClientIdentity& identity() const { return identity_; }
    Queue& queue() const { return *queue_; }

    // --- callbacks, in the order the phone app usually sets them ---
    std::function<void(const State&)> onState;
    // A session's transport is up: the host was reached, the handshake follows.
    std::function<void()> onReached;
    std::function<void(const HostInfo&)> onHostInfo;
    std::function<void(const VideoFrame&)> onVideoFrame;
    std::function<void(const AudioConfig&)> onAudioConfig;
    // One encoded packet, the host's timestamp already taken off.
    std::function<void(const Bytes&)> onAudioPacket;
    std::function<void(const std::string&)> onClipboard;
    // Milliseconds.
    std::function<void(double)> onRoundTrip;
    // A pairing was accepted; keeping the record is the phone app's job.
    std::function<void(const PairedHost&)> onPaired;
    std::function<void(float x, float y)> onCursor;
    std::function<void(const FileResult&)> onFileResult;
    std::function<void(const FrontAppInfo&)> onFrontApp;
    std::function<void(const CursorShape&)> onCursorShape;
    std::function<void(const MacKeyboardInfo&)> onKeyboardLayout;
    std::function<void(const std::vector<MacApp>&)> onAppList;
    std::function<void(std::uint32_t display, const Bytes& jpeg)> onDisplayPreview;
    std::function<void(const std::string& appID, const Bytes& png)> onAppIcon;
    std::function<void(const MacNotice&)> onMacNotice;
    std::function<void(const MacSpaces&)> onSpaces;
    std::function<void(const MacStatus&)> onStatus;

    // Any thread.
    State state() const;
    double silenceLimit() const { return silenceLimit_.load(); }
    void setSilenceLimit(double seconds) { silenceLimit_.store(seconds); }

    // Pairs with a host on the local network: the code shows once both
    // sides can compute it, then the host's user answers.
    void pair(NetworkEndpoint endpoint);
    // Opens a session with a paired host. `info` is sent as given, except
    // that its path becomes the route's.
    void connect(PairedHost host, Route route, ClientInfo info);
    // Ends what runs; `ended` tells the host the user chose to end it.
    // Nothing happens while nothing runs. `gone`, when given, runs on the
    // queue once the goodbye has left and the connection is over (or at
    // once when nothing ran): a process that ends after it cuts nothing off.
    void disconnect(bool ended, std::function<void()> gone = {});

    // The text shown for an error that ended a connection.
    static std::string describe(const Error& error);

    // --- requests of a session ---
    void send(const InputEvent& event);
    void sendClipboard(const std::string& text);
    void selectInputSource(const std::string& id);
    void requestAppList();
    // Nothing is sent for an empty list.
    void requestAppIcons(const std::vector<std::string>& ids);
    void openApp(const std::string& id);
    void showSpace(std::uint64_t space);
    void requestStatus(const StatusRequest& request);
    void requestDisplayPreviews(bool on);
    void requestCopy();
    void requestKeyframe();
    // Sends the new wishes when they differ from the last ones sent.
    void update(ClientInfo info);
    // Offers the file and sends it in chunks behind the session's other
    // traffic. `started` gets the transfer's id, or none when nothing could
    // be sent; `progress` runs after each chunk and with 1.0 at the end. The
    // host's answer arrives through onFileResult.
    void sendFile(std::filesystem::path path, std::string name, std::function<void(double)> progress,
                  std::function<void(std::optional<std::uint32_t>)> started);

private:
    struct FileSend;

    // Queue only.
    void teardown(const std::string& reason, std::function<void()> gone = {});
    void setState(State state);
    void setChannel(std::shared_ptr<SecureChannel> channel);
    void startPairing(const NetworkEndpoint& endpoint);
    void startConnect(const PairedHost& host, const Route& route, ClientInfo info);
    void startSession(std::shared_ptr<FramedConnection> connection, PathKind path, std::int64_t generation,
                      Bytes secret);
    void sessionEstablished(std::int64_t generation, PathKind path, const std::shared_ptr<FramedConnection>& connection);
    void channelClosed(std::int64_t generation, const ErrorPtr& error);
    void startPing(std::int64_t generation);
    void pingTick(std::int64_t generation);
    void connectTimedOut(std::int64_t generation);
    void heard();
    std::uint64_t uptimeMicros() const;

    void handlePairingMessage(MessageType type, const Bytes& payload, const std::shared_ptr<SecureChannel>& channel);
    void handlePairingResult(const Bytes& payload, const std::shared_ptr<SecureChannel>& channel);
    void handleBye(const Bytes& payload);
    void handleMessage(MessageType type, const Bytes& payload);
    void handleMediaMessage(MessageType type, const Bytes& payload);
    void handlePong(const Bytes& payload);

    void startFile(std::filesystem::path path, std::string name, std::function<void(double)> progress,
                   std::function<void(std::optional<std::uint32_t>)> started);
    void pumpFile(const std::shared_ptr<FileSend>& file);

    // Any thread: the channel the requests go to.
    std::shared_ptr<SecureChannel> currentChannel() const;
    void sendMessage(MessageType type, Bytes payload);

    ClientIdentity identity_;
    std::shared_ptr<Queue> queue_;
    Connector connector_;
    std::atomic<double> silenceLimit_{defaultSilenceLimit};

    mutable std::mutex stateMutex_;
    State state_ = State::idle();  // written on the queue only

    mutable std::mutex channelMutex_;
    std::shared_ptr<SecureChannel> sendChannel_;  // a copy of channel_ for other threads

    // Queue only.
    std::shared_ptr<SecureChannel> channel_;
    std::optional<RelayDialer::Attempt> relayAttempt_;
    std::int64_t generation_ = 0;
    TimerHandle pingTimer_;
    TimerHandle connectTimer_;
    TimePoint lastHeard_{};
    std::optional<ClientInfo> info_;
    bool closingIntentionally_ = false;
    std::uint64_t nextFileID_ = 1;
};

}  // namespace vel
