#pragma once

#include "host/engine/EngineTypes.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/pairing/HostIdentity.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "kit/reach/Connector.hpp"
#include "platform/network/PathMonitor.hpp"
#include "platform/system/UserDefaults.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

class AwayNotifications;
class CloudDirectory;
class CloudPublishing;
class PortMapperNetwork;
class RelayAgent;
class RouterPortMapping;

// Reaching this computer from away: the relay agent, the router's port
// mapping with its outside probe, the away diagnosis and the cloud record.
// It reads the settings and the listener's port from the facts, announces
// the phones that come through the relay and a change in what the host
// tells about itself, and maps the router's port once the listener is
// ready. Lives on the engine queue, except stop(), which any thread may call.
class AwayReach {
public:
    struct Services {
        std::shared_ptr<Queue> queue;
        std::shared_ptr<Queue> main;
        std::shared_ptr<UserDefaults> defaults;
        Connector relayConnector;
        RelayEndpoint probeRelay;
        std::shared_ptr<Queue> portMapperQueue;
        std::shared_ptr<PortMapperNetwork> portMapperNetwork;
        PathMonitorFactory makePathMonitor;
        // Application mode only.
        std::shared_ptr<CloudDirectory> cloud;
        std::shared_ptr<Queue> cloudQueue;
        std::shared_ptr<AwayNotifications> awayNotifications;
    };
    struct Options {
        HostIdentity identity;
        bool testPattern = false;
        bool headless = false;
    };

    AwayReach(Services services, Options options, EngineLink& link);
    ~AwayReach();
    AwayReach(const AwayReach&) = delete;
    AwayReach& operator=(const AwayReach&) = delete;

    // Starts what keeps the host reachable from away.
    void start();
    void restartRelay();
    // The listener is ready, or the user changed reach-anywhere.
    void applyPortMapping();
    // Any thread: `removed` runs on the port mapper's queue once the
    // router's mapping is gone.
    void stop(std::function<void()> removed);

    // The relay phones are sent to, if any.
    std::optional<RelayEndpoint> advertisedRelay() const;
    std::optional<std::string> publicAddress() const;
    // How well this computer can be reached from away.
    AwayStatus awayStatus() const;

private:
    std::string effectiveRelayAddress() const;
    void diagnose();
    void publishAway();
    void publishToCloud(bool force);
    void probeFromOutside(std::uint16_t port, std::function<void(std::optional<bool>)> done);

    Services services_;
    Options options_;
    std::shared_ptr<EngineLink> link_;
    std::unique_ptr<RelayAgent> relay_;
    std::unique_ptr<RouterPortMapping> portMapping_;
    std::unique_ptr<CloudPublishing> cloud_;
    std::unique_ptr<PathMonitor> pathMonitor_;
    TimerHandle cloudTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vel
