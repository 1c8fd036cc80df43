/*
 * Joins the relay agent, the router's port mapping and the cloud record into one answer to how
 * this host is reached from away. The constructor wires the parts through hooks, and start() sets
 * the relay, the path monitor and the cloud timer going; the port mapping waits for ListenerReady.
 * Changes flow back through the hooks into the shown engine state, and a diagnosis also refreshes
 * the cloud record and may notify the user. All timed and hooked work checks the shared alive_
 * flag before it uses this object.
 */
#include "host/engine/reach/AwayReach.hpp"

#include "host/engine/reach/AwayNotifications.hpp"
#include "host/engine/reach/CloudPublishing.hpp"
#include "host/engine/reach/RelayAgent.hpp"
#include "host/engine/reach/RouterPortMapping.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/protocol/VelProtocol.hpp"
#include "kit/reach/RelayDialer.hpp"

namespace vel {

namespace {

constexpr double probeTimeout = 12;
constexpr auto cloudFirstPublication = std::chrono::seconds(5);
// 21600 seconds are six hours.
constexpr auto cloudPublicationInterval = std::chrono::seconds(21600);
constexpr const char* awayWorkedKey = "awayWorked";

void engineLog(const std::string& line) { Log::engine(line); }

}  // namespace

AwayReach::AwayReach(Services services, Options options, EngineLink& link)
        : services_(std::move(services)), options_(std::move(options)), link_(link.keep()) {
    // Every hook below runs on the engine queue while this object lives.
    const auto whileAlive = [alive = alive_](auto work) {
        // Each wrapper holds its own reference to the flag, so it can be called after this object
        // is gone. It then returns a default value of the hook's own type: no relay for endpoint,
        // 0 for listenerPort, false for reachAnywhere, and simply nothing for hooks that return
        // void.
        return [alive, work = std::move(work)](auto&&... arguments) {
            using Result = decltype(work(std::forward<decltype(arguments)>(arguments)...));
            if (!*alive) return Result();
            return work(std::forward<decltype(arguments)>(arguments)...);
        };
    };
    const auto roomID = VelCrypto::roomID(options_.identity.hostID);

    RelayAgent::Hooks relay;
    relay.endpoint = whileAlive([this] { return advertisedRelay(); });
    relay.incoming = whileAlive([this](std::shared_ptr<FramedConnection> connection) {
        link_->events().announce(events::ConnectionArrived{std::move(connection), PathKind::relay});
    });
    relay.statusChanged = whileAlive([this](const RelayHostAgent::Status& status) {
        link_->publish([status](EngineState& shown) { shown.relayStatus = status; });
        Log::engine("relay: " + RelayAgent::logText(status));
    });
    relay.off = whileAlive([this] {
        link_->publish([](EngineState& shown) { shown.relayStatus = RelayHostAgent::Status::stopped(); });
        publishAway();
    });
    relay.started = whileAlive([this] {
        publishAway();
        publishToCloud(false);
    });
    // The relay's off and started hooks reach portMapping_ through awayStatus(), and that member
    // is built only below. The relay must therefore not be started before the constructor is done;
    // start() does it.
    relay_ = std::make_unique<RelayAgent>(services_.queue, services_.relayConnector, roomID, std::move(relay));

    RouterPortMapping::Hooks mapping;
    mapping.reachAnywhere = whileAlive([this] { return link_->facts().settings.reachAnywhere; });
    mapping.listenerPort = whileAlive([this] { return link_->facts().listenerPort; });
    mapping.awayStatus = whileAlive([this] { return awayStatus(); });
    mapping.diagnoseAway = whileAlive([this] { diagnose(); });
    mapping.publish = whileAlive([this](const PortMapperStatus& status) {
        link_->publish([status](EngineState& shown) { shown.portStatus = status; });
    });
    mapping.log = engineLog;
    mapping.probe = whileAlive([this](std::uint16_t port, std::function<void(std::optional<bool>)> done) {
        probeFromOutside(port, std::move(done));
    });
    portMapping_ = std::make_unique<RouterPortMapping>(services_.queue, services_.portMapperQueue,
                                                       services_.portMapperNetwork, std::move(mapping));

    // Without a cloud directory cloud_ stays null, start() sets no timer and publishToCloud() does
    // nothing.
    if (services_.cloud) {
        CloudPublishing::Hooks cloud;
        cloud.facts = whileAlive([this] {
            return CloudPublishing::Facts{options_.identity.hostName, portMapping_->publicAddress(), advertisedRelay(),
                                          awayStatus()};
        });
        cloud.log = engineLog;
        cloud.status = whileAlive([this](const std::string& text) {
            link_->publish([text](EngineState& shown) { shown.cloudStatus = text; });
        });
        cloud.settingsFile = services_.defaults->file().string();
        cloud_ = std::make_unique<CloudPublishing>(services_.queue, services_.cloudQueue, services_.cloud, roomID,
                                                   std::move(cloud));
    }
    link_->events().on<events::ListenerReady>([this] { applyPortMapping(); });
}

AwayReach::~AwayReach() {
    *alive_ = false;
    cloudTimer_.cancel();
}

void AwayReach::start() {
    VEL_ON_QUEUE(*services_.queue);
    // The address is parsed here directly because advertisedRelay() also returns nothing when
    // remote access is off, which would hide the reason this message is about.
    if (const auto relay = RelayEndpoint::parse(effectiveRelayAddress()); relay && isReservedInvalidName(relay->host)) {
        Log::engine(
            "No relay is set: away from home, phones reach this computer only through a port the router forwards "
            "(--map-port). To set one: --relay HOST:PORT, or \"relayAddress\" in defaults.json.");
    }
    relay_->restart();
    pathMonitor_ = services_.makePathMonitor(*services_.queue);
    // Only a usable path refreshes the mapping; losing the path does nothing here.
    pathMonitor_->start([this, alive = alive_](bool satisfied) {
        if (*alive && satisfied) portMapping_->refresh();
    });
    if (cloud_) {
        // These publications are forced: with unchanged facts an unforced one would be skipped,
        // and the record's date would not be renewed.
        cloudTimer_ = services_.queue->every(cloudFirstPublication, cloudPublicationInterval, [this, alive = alive_] {
            if (*alive) publishToCloud(true);
        });
    }
}

void AwayReach::restartRelay() { relay_->restart(); }

void AwayReach::applyPortMapping() { portMapping_->apply(); }

// Has no queue check, as other threads may call it; it reads only portMapping_, which is set once
// in the constructor.
void AwayReach::stop(std::function<void()> removed) { portMapping_->stop(std::move(removed)); }

std::optional<std::string> AwayReach::publicAddress() const { return portMapping_->publicAddress(); }

std::string AwayReach::effectiveRelayAddress() const {
    const auto settings = link_->facts().settings;
    // Trimming comes before the empty test, so a setting of nothing but spaces falls back to the
    // default relay.
    const std::string address(trimWhitespaceAndNewlines(settings.relayAddress));
    return address.empty() ? std::string(VelProtocol::defaultRelay) : address;
}

std::optional<RelayEndpoint> AwayReach::advertisedRelay() const {
    if (!link_->facts().settings.remoteAccess) return std::nullopt;
    // An address that does not parse gives no relay, just as remote access being off does; there
    // is no fallback to the default here.
    auto relay = RelayEndpoint::parse(effectiveRelayAddress());
    // A name that cannot exist (the build's placeholder) is no relay at all:
    // nothing dials it and no phone is sent there.
    if (relay && isReservedInvalidName(relay->host)) return std::nullopt;
    return relay;
}

AwayStatus AwayReach::awayStatus() const {
    // A public address decides alone: if the outside probe found it blocked, the answer is
    // firewall even when a relay is available.
    if (portMapping_->publicAddress()) return portMapping_->outsideBlocked() ? AwayStatus::firewall : AwayStatus::ready;
    // A relay makes the host ready by itself only when isVelmoraRelay() denies it; otherwise the
    // port mapping's own diagnosis is the answer.
    if (const auto relay = advertisedRelay(); relay && !VelProtocol::isVelmoraRelay(*relay)) return AwayStatus::ready;
    return portMapping_->awayStatus(link_->facts().settings.reachAnywhere);
}

void AwayReach::probeFromOutside(std::uint16_t port, std::function<void(std::optional<bool>)> done) {
    VEL_ON_QUEUE(*services_.queue);
    // The test pattern stands in for a real desktop; it has no business
    // asking the internet about this machine.
    if (options_.testPattern) return;
    // Nobody answers at a name that cannot exist; it is not asked.
    if (isReservedInvalidName(services_.probeRelay.host)) return;
    RelayDialer::probe(services_.probeRelay, port, probeTimeout, services_.relayConnector, std::move(done));
}

void AwayReach::publishAway() {
    VEL_ON_QUEUE(*services_.queue);
    // The status is worked out here, on the engine queue, and carried by value into the change,
    // which then needs nothing from this object.
    link_->publish([status = awayStatus()](EngineState& shown) { shown.away = status; });
}

void AwayReach::publishToCloud(bool force) {
    VEL_ON_QUEUE(*services_.queue);
    if (cloud_) cloud_->publish(force);
}

// Runs when the port mapping asks for a new diagnosis. The host information, the shown status and
// the cloud record are brought up to date in every mode; a headless host stops there, leaving the
// remembered flag as it was.
void AwayReach::diagnose() {
    VEL_ON_QUEUE(*services_.queue);
    link_->events().announce<events::HostInfoChanged>();
    publishAway();
    publishToCloud(false);
    if (options_.headless) return;
    const auto status = awayStatus();
    // A missing flag counts as never having worked. For example, routerOff on a first run says
    // nothing; after ready has stored true, routerOff posts once and stores false, and a second
    // routerOff is silent again.
    const auto notice = AwayNotice::decide(status, services_.defaults->boolean(awayWorkedKey).value_or(false));
    // Stored before the check for a notifier below, so the flag follows the diagnosis even where
    // nobody can be notified.
    if (notice.awayWorked) services_.defaults->set(awayWorkedKey, *notice.awayWorked);
    if (notice.action == AwayNotice::Action::post)
        Log::engine("away from home stopped working (" + std::string(rawValue(status)) + ")");
    if (notice.action == AwayNotice::Action::none || !services_.awayNotifications) return;
    // Notifications belong to the main queue. The task captures copies and a shared reference
    // instead of this object, so it can still run after the object is destroyed.
    services_.main->async(
        [notifications = services_.awayNotifications, notice, status, hostName = options_.identity.hostName] {
            if (notice.action == AwayNotice::Action::post) {
                notifications->post(status, hostName);
            } else {
                notifications->remove();
            }
        });
}

}  // namespace vel
