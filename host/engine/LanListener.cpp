/*
 * Takes phone connections on the local network and tells the user and the log when they can
 * arrive. start() opens the listener; once that reports its port, the host is advertised, the
 * status text is published and a short timer begins. The ready lines come out once, when the
 * advertiser settles or the timer fires, whichever is first. Connections are handed on as events
 * and not kept here. Callbacks hold weak pointers, so the object must be owned by a shared_ptr
 * before start() runs.
 */
#include "host/engine/LanListener.hpp"

#include "host/engine/ReadyLines.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/reach/HostAdvertisement.hpp"

namespace vel {

namespace {

// How long the ready lines wait for Avahi to publish the name (it probes
// the network for about a second first) or to say it cannot.
constexpr double mdnsSettleSeconds = 2;

}  // namespace

// The constructor is private, so std::make_shared could not call it; start() needs the shared
// owner for weak_from_this().
std::shared_ptr<LanListener> LanListener::make(Services services, Options options, EngineLink& link) {
    return std::shared_ptr<LanListener>(new LanListener(std::move(services), std::move(options), link));
}

LanListener::LanListener(Services services, Options options, EngineLink& link)
        : services_(std::move(services)), options_(std::move(options)), link_(link.keep()) {}

void LanListener::start() {
    VEL_ON_QUEUE(*services_.queue);
    try {
        // Port 0 asks the system for any free port.
        listener_ = services_.makeListener(*services_.queue, options_.port);
    } catch (const Error& error) {
        const auto description = error.description();
        // The three texts go to different places: the status shown to the user, the bare reason
        // kept as listenerFailure, and the log.
        failed("Couldn't listen: " + description, description, "listener error: " + description);
        return;
    }
    // The listener is owned by this object and keeps these handlers, so a strong pointer in them
    // would form a cycle that never frees either.
    std::weak_ptr<LanListener> weak = weak_from_this();
    ConnectionListener::Handlers handlers;
    handlers.ready = [weak](std::uint16_t port) {
        if (auto self = weak.lock()) self->listening(port);
    };
    handlers.failed = [weak](const Error& error) {
        auto self = weak.lock();
        if (!self) return;
        // A listener can fail after it was ready; without this, phones would go on finding a port
        // that no longer answers.
        if (self->advertiser_) self->advertiser_->stop();
        const auto description = error.description();
        self->failed("Network error: " + description, description, "LAN listener failed: " + description);
    };
    handlers.connection = [weak](std::unique_ptr<Transport> transport, std::string remoteAddress) {
        auto self = weak.lock();
        if (!self) return;
        // The remote address alone decides the path: anything not judged local counts as internet,
        // though it came in through the same listener.
        const bool local = self->services_.isLocalAddress(remoteAddress);
        self->link_->events().announce(
            events::ConnectionArrived{FramedConnection::make(std::move(transport), *self->services_.queue),
                                      local ? PathKind::lan : PathKind::internet});
    };
    listener_->start(std::move(handlers));
}

void LanListener::failed(const std::string& status, const std::string& description, const std::string& line) {
    link_->publish([status, description](EngineState& shown) {
        shown.lanStatus = status;
        shown.listenerFailure = description;
    });
    Log::engine(line);
}

void LanListener::listening(std::uint16_t port) {
    // Stored first because sayReady() prints it, and the advertiser started below can lead there
    // before the timer does.
    port_ = port;
    std::weak_ptr<LanListener> weak = weak_from_this();
    if (!advertiser_) {
        advertiser_ = services_.makeAdvertiser(*services_.queue, [weak](const AdvertiserStatus& status) {
            if (auto self = weak.lock()) self->advertiserChanged(status);
        });
    }
    const auto& identity = options_.identity;
    advertiser_->start(HostAdvertisement::service(identity.hostName, VelCrypto::lanTag(identity.hostID)), port);
    const auto address = services_.localIPv4Address();
    // Without a local IPv4 address the status names only the port, for example "port 4000".
    const auto where = address ? *address + ":" + std::to_string(port) : "port " + std::to_string(port);
    link_->publish([where](EngineState& shown) { shown.lanStatus = "On this network at " + where; });
    Log::engine("LAN listener ready on port " + std::to_string(port));
    readyTimer_ = services_.queue->after(seconds(mdnsSettleSeconds), [weak] {
        if (auto self = weak.lock()) self->sayReady();
    });
    link_->events().announce<events::ListenerReady>();
}

// Before the ready lines, only a settled status matters, and it ends the wait early. Afterwards
// only the first successful publication is logged; repeated ones stay silent.
void LanListener::advertiserChanged(const AdvertiserStatus& status) {
    VEL_ON_QUEUE(*services_.queue);
    if (!saidReady_) {
        if (ReadyLines::settled(status)) sayReady();
        return;
    }
    if (status.state == AdvertiserStatus::State::advertising && !saidPublished_) {
        saidPublished_ = true;
        Log::engine(ReadyLines::mdnsLine(status, options_.identity.hostName));
    }
}

void LanListener::sayReady() {
    VEL_ON_QUEUE(*services_.queue);
    // The timer and advertiserChanged() both lead here; the first to arrive wins.
    if (saidReady_) return;
    saidReady_ = true;
    readyTimer_.cancel();
    const auto mdns = advertiser_ ? advertiser_->status() : AdvertiserStatus{};
    // If the ready lines already tell of the publication, no later line repeats it. If mDNS was
    // still registering or unavailable, this stays false and a later success gets its own line.
    saidPublished_ = mdns.state == AdvertiserStatus::State::advertising;
    const auto& identity = options_.identity;
    for (const auto& line :
         ReadyLines::lines({identity.hostName, VelCrypto::lanTag(identity.hostID), VelCrypto::roomID(identity.hostID),
                            services_.localAddresses(), port_, mdns}))
        Log::engine(line);
    if (options_.autoApprovePairing)
        Log::engine(
            "Pairing is approved automatically (--auto-approve): any phone on the local network can pair while it "
            "is on.");
}

}  // namespace vel
