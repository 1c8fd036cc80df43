#pragma once

#include "kit/base/Queue.hpp"
#include "kit/reach/HostAdvertisement.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vel {

struct AdvertiserStatus {
    enum class State { stopped, registering, advertising, unavailable };

    State state = State::stopped;
    // While advertising: the name in use, which differs from the one asked
    // for when another service on the network already had that one.
    std::string name;
    // While unavailable: why, for a person to read.
    std::string reason;

    bool operator==(const AdvertiserStatus&) const = default;
};

// Makes the host's listener findable on the local network. Lives on the
// queue it was made with: start(), stop(), status() and the destructor run
// there, and status changes are reported there. When advertising cannot
// work (no Avahi daemon), the host runs on without it: the advertiser
// reports `unavailable` and logs "LAN advertising is not available: …"
// once in its life.
class Advertiser {
public:
    using StatusHandler = std::function<void(const AdvertiserStatus&)>;

    virtual ~Advertiser() = default;
    // Advertises `service` at `port` on every interface, replacing what was
    // advertised before.
    virtual void start(const BonjourService& service, std::uint16_t port) = 0;
    // Withdraws the advertisement.
    virtual void stop() = 0;
    // The last status reported.
    virtual AdvertiserStatus status() const = 0;
};

using AdvertiserFactory = std::function<std::unique_ptr<Advertiser>(Queue& queue, Advertiser::StatusHandler onStatus)>;

// The real one, on Avahi. Waits for a daemon that is not there yet (and
// for one that went away) and advertises once it appears.
std::unique_ptr<Advertiser> makeAvahiAdvertiser(Queue& queue, Advertiser::StatusHandler onStatus = {});

// Hands statuses to the owner's queue from any thread, drops repeats,
// remembers the last one, and logs the first `unavailable`.
class AdvertiserStatusReporter {
public:
    AdvertiserStatusReporter(Queue& queue, Advertiser::StatusHandler onStatus);
    // The owner's destructor runs on the queue; reports still on their way
    // are dropped from then on.
    ~AdvertiserStatusReporter();
    AdvertiserStatusReporter(const AdvertiserStatusReporter&) = delete;
    AdvertiserStatusReporter& operator=(const AdvertiserStatusReporter&) = delete;

    // Any thread.
    void report(AdvertiserStatus status);
    // On the queue.
    AdvertiserStatus status() const;

private:
    struct State;
    Queue& queue_;
    std::shared_ptr<State> state_;
};

}  // namespace vel
