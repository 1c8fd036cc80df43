// Reaching this computer from away: the relay agent, the router's port
// mapping with its outside probe, the away diagnosis and the cloud record.

#include "host/engine/HostEngine.hpp"
#include "host/engine/reach/AwayNotifications.hpp"
#include "host/engine/reach/CloudPublishing.hpp"
#include "host/engine/reach/RelayAgent.hpp"
#include "host/engine/reach/RouterPortMapping.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/VelText.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/reach/Connector.hpp"
#include "kit/reach/RelayDialer.hpp"

namespace vel {

namespace {

constexpr double probeTimeout = 12;
constexpr auto cloudFirstPublication = std::chrono::seconds(5);
// Six hours.
constexpr auto cloudPublicationInterval = std::chrono::seconds(21600);
constexpr const char* awayWorkedKey = "awayWorked";

}  // namespace

// Builds the reach parts and wires their hooks but starts none of them, so it must run before
// startReach, which fetches them from parts_. The hooks read the engine's settings and status when
// called, so a part sees the current value each time and needs no copy of its own.
void HostEngine::makeReachComponents() {
    std::weak_ptr<HostEngine> weak = weak_from_this();
    // The reach parts report to the engine, which owns what they read: the
    // relay to use, the listener's port, how well away access works.
    const auto onEngine = [weak](auto work) {
        // Held weakly because the engine owns the parts and the parts own these hooks: a strong
        // hold would be a cycle that keeps the engine alive for good.
        return [weak, work = std::move(work)](auto&&... arguments) {
            auto engine = weak.lock();
            using Result = decltype(work(*engine, std::forward<decltype(arguments)>(arguments)...));
            // With the engine gone a hook answers its type's default, for instance false for
            // reachAnywhere, and a void hook simply returns. Both returns must name the same type
            // for the lambda's return type to be deduced.
            if (!engine) return Result();
            return work(*engine, std::forward<decltype(arguments)>(arguments)...);
        };
    };

    RelayAgent::Hooks relay;
    relay.endpoint = onEngine([](HostEngine& e) { return e.advertisedRelay(); });
    // A relayed connection goes through the same admission as one from the LAN and differs only in
    // its path kind.
    relay.incoming = onEngine([](HostEngine& e, std::shared_ptr<FramedConnection> connection) {
        e.accept(std::move(connection), PathKind::relay);
    });
    relay.statusChanged = onEngine([](HostEngine& e, const RelayHostAgent::Status& status) {
        e.onMain([status](HostEngine& m) { m.relayStatus.set(status); });
        e.log("relay: " + RelayAgent::logText(status));
    });
    // Turning the relay off resets the shown status and the away state but leaves the cloud record
    // alone; a start also offers the new facts to the cloud.
    relay.off = onEngine([](HostEngine& e) {
        e.onMain([](HostEngine& m) { m.relayStatus.set(RelayHostAgent::Status::stopped()); });
        e.publishAway();
    });
    relay.started = onEngine([](HostEngine& e) {
        e.publishAway();
        e.publishToCloud(false);
    });
    parts_.add(std::make_shared<RelayAgent>(queue_, *services_.relayConnector, VelCrypto::roomID(identity_.hostID),
                                            std::move(relay)));

    RouterPortMapping::Hooks mapping;
    mapping.reachAnywhere = onEngine([](HostEngine& e) { return e.engineSettings_.reachAnywhere; });
    mapping.listenerPort = onEngine([](HostEngine& e) { return e.listenerPort_; });
    mapping.awayStatus = onEngine([](HostEngine& e) { return e.awayStatus(); });
    mapping.diagnoseAway = onEngine([](HostEngine& e) { e.diagnoseAway(); });
    mapping.publish = onEngine([](HostEngine& e, const PortMapperStatus& status) {
        e.onMain([status](HostEngine& m) { m.portStatus.set(status); });
    });
    mapping.log = onEngine([](HostEngine& e, const std::string& line) { e.log(line); });
    mapping.probe = onEngine([](HostEngine& e, std::uint16_t port, std::function<void(std::optional<bool>)> done) {
        e.probeFromOutside(port, std::move(done));
    });
    parts_.add(std::make_shared<RouterPortMapping>(queue_, services_.portMapperQueue, services_.portMapperNetwork,
                                                   std::move(mapping)));

    // This part exists only when a cloud service was supplied, which is why later code looks it up
    // with find and checks the result.
    if (services_.cloud) {
        CloudPublishing::Hooks cloud;
        cloud.facts = onEngine([](HostEngine& e) {
            return CloudPublishing::Facts{e.identity_.hostName, e.parts_.get<RouterPortMapping>().publicAddress(),
                                          e.advertisedRelay(), e.awayStatus()};
        });
        cloud.log = onEngine([](HostEngine& e, const std::string& line) { e.log(line); });
        cloud.status = onEngine([](HostEngine& e, const std::string& text) {
            e.onMain([text](HostEngine& m) { m.cloudStatus.set(text); });
        });
        cloud.settingsFile = defaults_->file().string();
        // Gets the same room ID as the relay agent, both derived from the host ID.
        parts_.add(std::make_shared<CloudPublishing>(queue_, services_.cloudQueue, services_.cloud,
                                                     VelCrypto::roomID(identity_.hostID), std::move(cloud)));
    }
}

// Starts what keeps the host reachable from away; engine queue.
void HostEngine::startReach() {
    VEL_ON_QUEUE(*queue_);
    // This only explains the situation in the log; the relay agent is restarted below either way.
    if (const auto relay = RelayEndpoint::parse(effectiveRelayAddress()); relay && isReservedInvalidName(relay->host)) {
        log("No relay is set: away from home, phones reach this computer only through a port the router forwards "
            "(--map-port). To set one: --relay HOST:PORT, or \"relayAddress\" in defaults.json.");
    }
    parts_.get<RelayAgent>().restart();
    std::weak_ptr<HostEngine> weak = weak_from_this();
    auto& path = parts_.add(std::shared_ptr<PathMonitor>(services_.makePathMonitor(*queue_)));
    // Only a usable network triggers a refresh of the port mapping; losing the network does
    // nothing here.
    path.start([weak](bool satisfied) {
        auto engine = weak.lock();
        if (engine && satisfied) engine->parts_.get<RouterPortMapping>().refresh();
    });
    if (parts_.find<CloudPublishing>()) {
        // The first publication comes five seconds after the start, and each one from this timer
        // is forced, unlike those that follow a relay start or a diagnosis.
        cloudTimer_ = queue_->every(cloudFirstPublication, cloudPublicationInterval, [weak] {
            if (auto engine = weak.lock()) engine->publishToCloud(true);
        });
    }
}

// The two early returns leave done uncalled, so a caller gets no answer at all in those cases and
// must not wait for one.
void HostEngine::probeFromOutside(std::uint16_t port, std::function<void(std::optional<bool>)> done) {
    VEL_ON_QUEUE(*queue_);
    // The test pattern stands in for a real desktop; it has no business
    // asking the internet about this machine.
    if (config_.testPattern) return;
    // Nobody answers at a name that cannot exist; it is not asked.
    if (isReservedInvalidName(services_.probeRelay.host)) return;
    RelayDialer::probe(services_.probeRelay, port, probeTimeout, *services_.relayConnector, std::move(done));
}

// Shows the stopped state without a real router failure, though it does switch the reach setting
// on. It sets portStatus directly, which the hooks do only through onMain, so it belongs on the
// main queue.
void HostEngine::previewAwayStopped() {
    setReachAnywhere(true);
    portStatus.set(PortMapperStatus::failed(VelText::translate(
        "Your router isn't forwarding Velmora. Turn on UPnP (or NAT-PMP) in its settings; it can switch off after a "
        "router update or restart. Velmora checks again every 2 minutes.")));
}

// The status is worked out here on the engine queue and only the finished value travels to the
// main queue.
void HostEngine::publishAway() {
    VEL_ON_QUEUE(*queue_);
    onMain([status = awayStatus()](HostEngine& m) { m.away.set(status); });
}

// Does nothing when there is no cloud part, so callers needn't check first.
void HostEngine::publishToCloud(bool force) {
    VEL_ON_QUEUE(*queue_);
    if (auto* cloud = parts_.find<CloudPublishing>()) cloud->publish(force);
}

// Tells the phone, the host's own state and the cloud first, so these stay current even on a
// headless host, which stops before any notification is considered.
void HostEngine::diagnoseAway() {
    VEL_ON_QUEUE(*queue_);
    tellHostInfo();
    publishAway();
    publishToCloud(false);
    if (config_.headless) return;
    const auto status = awayStatus();
    // A key never stored counts as false, meaning away access has not been seen to work yet.
    const auto notice = AwayNotice::decide(status, defaults_->boolean(awayWorkedKey).value_or(false));
    // An empty awayWorked leaves the stored value as it was. The write comes before the returns
    // below, so it is kept even when no notification follows.
    if (notice.awayWorked) defaults_->set(awayWorkedKey, *notice.awayWorked);
    if (notice.action == AwayNotice::Action::post)
        log("away from home stopped working (" + std::string(rawValue(status)) + ")");
    // A post is logged above even when there is no notification service to show it.
    if (notice.action == AwayNotice::Action::none || !services_.awayNotifications) return;
    onMain([notice, status](HostEngine& m) {
        // None has already returned, so whatever is not a post takes the earlier notification
        // down.
        if (notice.action == AwayNotice::Action::post) {
            m.services_.awayNotifications->post(status, m.identity_.hostName);
        } else {
            m.services_.awayNotifications->remove();
        }
    });
}

}  // namespace vel
