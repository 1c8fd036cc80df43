#pragma once

#include "host/reach/Cancellation.hpp"
#include "host/reach/PortMapperNetwork.hpp"
#include "kit/base/Queue.hpp"
#include "kit/reach/PortMapperStatus.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vel {

// The host's owner of one TCP port mapping on the user's router: asks for
// it with NAT-PMP, then UPnP, renews it at half its lease, retries and
// re-checks when it fails, judges the router's external address, removes
// the mapping when stopped, and reports one status.
//
// Lives on its own serial queue ("velmora.portmapper"), whose thread its
// network work blocks; start, refresh and stop may be called from any thread
// and return at once. `onStatus` runs on that queue whenever the status
// changes. A stop ends a running attempt's waits at once, then removes the
// mapping. Made by the engine once; tasks on its queue keep it alive until
// they have run, its timers do not.
class PortMapper : public std::enable_shared_from_this<PortMapper> {
public:
    using Status = PortMapperStatus;
    using StatusHandler = std::function<void(const Status&)>;

    inline static constexpr std::uint32_t lease = 3600;
    inline static const std::string noRouterText = "No router found";
    inline static const std::string notForwardingText =
        "Your router isn't forwarding Velmora. Turn on UPnP (or NAT-PMP) in its settings; it can switch off after "
        "a router update or restart. Velmora checks again every 2 minutes.";

    static std::shared_ptr<PortMapper> make(std::shared_ptr<Queue> queue, std::shared_ptr<PortMapperNetwork> network,
                                            StatusHandler onStatus);
    ~PortMapper();
    PortMapper(const PortMapper&) = delete;
    PortMapper& operator=(const PortMapper&) = delete;

    // Starts (or starts again) for the listening port: `working`, then an attempt.
    void start(std::uint16_t port);
    // A new attempt at once, if started.
    void refresh();
    // Removes the mapping and reports `off`; `removed`, if given, runs on the
    // mapper's queue once that is done.
    void stop(std::function<void()> removed = {});
    // Ends every wait at once, a removal's too: for the end of the process,
    // when nothing may hold it up any longer. Any thread.
    void interrupt();

    // Mapper queue only.
    const Status& status() const { return status_; }

private:
    struct NatPmpMapping {
        std::string gateway;
        std::uint16_t externalPort = 0;
    };
    using Method = std::variant<NatPmpMapping, UPnPMapping>;

    PortMapper(std::shared_ptr<Queue> queue, std::shared_ptr<PortMapperNetwork> network, StatusHandler onStatus);

    void attempt();
    bool cut() const { return attemptCut_.isCancelled(); }
    std::optional<UPnPMapping> activeUPnP() const;
    void didMap(const std::string& address, std::uint16_t port, const std::string& method);
    void didFail(const Status& failure);
    void scheduleAttempt(Duration delay);
    void scheduleRenewal();
    void removeMapping();
    void setStatus(const Status& status);
    void stopOnQueue();

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<PortMapperNetwork> network_;
    StatusHandler onStatus_;

    // Queue state.
    Status status_ = Status::off();
    std::uint16_t internalPort_ = 0;
    TimerHandle renewTimer_;
    std::optional<Method> active_;
    bool running_ = false;
    int failedRenewals_ = 0;

    // Cut by stop from any thread; reset by the stop's work on the queue.
    Cancellation attemptCut_;
    // A stop never cuts the removal, which is what the stop is for; only
    // the end of the process does.
    Cancellation removalCut_;
};

}  // namespace vel
