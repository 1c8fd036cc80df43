/*
 * Carries the port mapper's reports to the engine queue and derives from them the public address,
 * the away status and the status shown to the user. A report of a new address starts a repeating
 * probe, whose answers can turn a mapped status into a blocked one. The state is shared through
 * weak pointers, so timers, probes and mapper reports that come late find nothing and do nothing.
 * The mapper's own status and the probe's verdict are kept apart and joined as the status is
 * published.
 */
#include "host/engine/reach/RouterPortMapping.hpp"

#include "kit/base/QueueAffinity.hpp"

namespace vel {

struct RouterPortMapping::State {
    std::shared_ptr<Queue> queue;
    Hooks hooks;
    std::shared_ptr<PortMapper> mapper;
    // Atomic because stop() may set it from any thread while apply() reads it on the engine queue.
    std::atomic<bool> quitting{false};
    std::weak_ptr<State> weakSelf;
    // Engine queue.
    PortMapperStatus mapperStatus = PortMapperStatus::off();
    std::optional<std::string> publicAddress;
    bool outsideBlocked = false;
    TimerHandle probeTimer;

    // What the user is shown: a mapping that does not answer from outside
    // is as good as a firewall in the way.
    PortMapperStatus shown() const {
        if (mapperStatus.kind == PortMapperStatus::Kind::mapped && outsideBlocked)
            return PortMapperStatus::blocked(PortMapping::Blocker::firewall);
        return mapperStatus;
    }

    // The port is captured by value, so a changed mapping needs a new timer; the old one is
    // cancelled first, or two probes would run side by side. The first probe comes after 3 s, the
    // next ones 1800 s apart.
    void startProbeTimer(std::uint16_t port) {
        probeTimer.cancel();
        std::weak_ptr<State> weak = weakSelf;
        probeTimer = queue->every(firstProbe, probeInterval, [weak, port] {
            if (auto state = weak.lock()) state->probeFromOutside(port);
        });
    }

    void stopProbeTimer() {
        probeTimer.cancel();
        probeTimer = {};
        // The verdict belonged to the address now given up and must not colour a later mapping.
        outsideBlocked = false;
    }

    void probeFromOutside(std::uint16_t port) {
        VEL_ON_QUEUE(*queue);
        // apply() can clear the address while the timer still runs, until the mapper's next report
        // stops it.
        if (!publicAddress) return;
        std::weak_ptr<State> weak = weakSelf;
        hooks.probe(port, [weak](std::optional<bool> reachable) {
            if (auto state = weak.lock()) state->probeFinished(reachable);
        });
    }

    void probeFinished(std::optional<bool> reachable) {
        VEL_ON_QUEUE(*queue);
        // No answer says nothing about the router.
        if (!reachable || !publicAddress) return;
        const bool blocked = !*reachable;
        // Only a changed verdict is logged and published. With outsideBlocked false, an answer of
        // false sets it and shows a firewall; the same answer half an hour later ends here, and an
        // answer of true then clears it.
        if (blocked == outsideBlocked) return;
        outsideBlocked = blocked;
        hooks.log(blocked ? "the router forwards Velmora, but it can't be reached from the internet"
                          : "reachable from the internet (checked through the relay)");
        hooks.publish(shown());
        hooks.diagnoseAway();
    }

    void statusChanged(const PortMapperStatus& status) {
        VEL_ON_QUEUE(*queue);
        // Both values are taken before mapperStatus changes, since awayStatus() reads that field;
        // taken later, they would already hold the new state and the comparison at the end could
        // miss the change.
        const auto away = hooks.awayStatus();
        const auto address = publicAddress;
        mapperStatus = status;
        switch (status.kind) {
            case PortMapperStatus::Kind::mapped: {
                const auto text = status.address + ":" + std::to_string(status.port);
                // A repeated report of the same address and port neither logs again nor restarts
                // the probe's rhythm.
                if (publicAddress != text) {
                    publicAddress = text;
                    hooks.log("reachable from the internet via " + status.method);
                    startProbeTimer(status.port);
                }
                break;
            }
            case PortMapperStatus::Kind::blocked:
                stopProbeTimer();
                publicAddress.reset();
                hooks.log("port mapping: the router's address isn't on the internet (" +
                          std::string(PortMapping::name(status.blocker)) + ")");
                break;
            case PortMapperStatus::Kind::failed:
                stopProbeTimer();
                publicAddress.reset();
                hooks.log("port mapping: " + status.reason);
                break;
            case PortMapperStatus::Kind::off:
                stopProbeTimer();
                publicAddress.reset();
                break;
            // An attempt under way leaves the last address and its probe timer as they are.
            case PortMapperStatus::Kind::working: break;
        }
        if (hooks.awayStatus() != away || publicAddress != address) hooks.diagnoseAway();
        hooks.publish(shown());
    }
};

RouterPortMapping::RouterPortMapping(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> mapperQueue,
                                     std::shared_ptr<PortMapperNetwork> network, Hooks hooks)
    : state_(std::make_shared<State>()) {
    state_->queue = std::move(queue);
    state_->hooks = std::move(hooks);
    state_->weakSelf = state_;
    std::weak_ptr<State> weak = state_;
    // The callback holds the engine queue itself, not the state, and posts a copy of the status,
    // so no field is touched from the mapper's queue.
    state_->mapper = PortMapper::make(std::move(mapperQueue), std::move(network),
                                      [weak, engineQueue = state_->queue](const PortMapperStatus& status) {
                                          engineQueue->async([weak, status] {
                                              if (auto state = weak.lock()) state->statusChanged(status);
                                          });
                                      });
}

RouterPortMapping::~RouterPortMapping() {
    state_->probeTimer.cancel();
    state_->mapper->interrupt();
}

void RouterPortMapping::refresh() {
    VEL_ON_QUEUE(*state_->queue);
    state_->mapper->refresh();
}

bool RouterPortMapping::outsideBlocked() const {
    VEL_ON_QUEUE(*state_->queue);
    return state_->outsideBlocked;
}

void RouterPortMapping::apply() {
    VEL_ON_QUEUE(*state_->queue);
    // A mapping made after the quit would outlive the host.
    if (state_->quitting) return;
    const auto port = state_->hooks.listenerPort();
    if (state_->hooks.reachAnywhere() && port != 0) {
        state_->mapper->start(port);
    } else {
        state_->mapper->stop();
        // The address goes at once, without waiting for the mapper to report that it stopped.
        state_->publicAddress.reset();
    }
}

void RouterPortMapping::stop(std::function<void()> removed) {
    // Set before the mapper stops, so that an apply() running afterwards returns early and doesn't
    // start it again.
    state_->quitting = true;
    state_->mapper->stop(std::move(removed));
}

std::optional<std::string> RouterPortMapping::publicAddress() const {
    VEL_ON_QUEUE(*state_->queue);
    return state_->publicAddress;
}

AwayStatus RouterPortMapping::awayStatus(bool reachAnywhere) const {
    VEL_ON_QUEUE(*state_->queue);
    switch (state_->mapperStatus.kind) {
        case PortMapperStatus::Kind::mapped:
        // A mapping alone doesn't prove that the address answers, so the router's share of the
        // answer stays at checking.
        case PortMapperStatus::Kind::working: return AwayStatus::checking;
        case PortMapperStatus::Kind::blocked:
            switch (state_->mapperStatus.blocker) {
                case PortMapping::Blocker::secondRouter: return AwayStatus::secondRouter;
                case PortMapping::Blocker::sharedAddress: return AwayStatus::sharedAddress;
                case PortMapping::Blocker::firewall: return AwayStatus::firewall;
            }
            return AwayStatus::secondRouter;
        case PortMapperStatus::Kind::failed: return AwayStatus::routerOff;
        case PortMapperStatus::Kind::off: break;
    }
    // Off while the setting is on means the mapper has yet to report an attempt, which counts as
    // checking.
    return reachAnywhere ? AwayStatus::checking : AwayStatus::off;
}

}  // namespace vel
