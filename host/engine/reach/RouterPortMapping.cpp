#include "host/engine/reach/RouterPortMapping.hpp"

#include "kit/base/QueueAffinity.hpp"

namespace vel {

struct RouterPortMapping::State {
    std::shared_ptr<Queue> queue;
    Hooks hooks;
    std::shared_ptr<PortMapper> mapper;
    std::atomic<bool> quitting{false};
    // Engine queue.
    PortMapperStatus mapperStatus = PortMapperStatus::off();
    std::optional<std::string> publicAddress;

    void statusChanged(const PortMapperStatus& status) {
        VEL_ON_QUEUE(*queue);
        const auto away = hooks.awayStatus();
        const auto address = publicAddress;
        mapperStatus = status;
        switch (status.kind) {
            case PortMapperStatus::Kind::mapped: {
                const auto text = status.address + ":" + std::to_string(status.port);
                if (publicAddress != text) {
                    publicAddress = text;
                    hooks.log("reachable from the internet via " + status.method);
                }
                break;
            }
            case PortMapperStatus::Kind::blocked:
                publicAddress.reset();
                hooks.log("port mapping: the router's address isn't on the internet (" +
                          std::string(PortMapping::name(status.blocker)) + ")");
                break;
            case PortMapperStatus::Kind::failed:
                publicAddress.reset();
                hooks.log("port mapping: " + status.reason);
                break;
            case PortMapperStatus::Kind::off: publicAddress.reset(); break;
            case PortMapperStatus::Kind::working: break;
        }
        if (hooks.awayStatus() != away || publicAddress != address) hooks.diagnoseAway();
        hooks.publish(mapperStatus);
    }
};

RouterPortMapping::RouterPortMapping(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> mapperQueue,
                                     std::shared_ptr<PortMapperNetwork> network, Hooks hooks)
    : state_(std::make_shared<State>()) {
    state_->queue = std::move(queue);
    state_->hooks = std::move(hooks);
    std::weak_ptr<State> weak = state_;
    state_->mapper = PortMapper::make(std::move(mapperQueue), std::move(network),
                                      [weak, engineQueue = state_->queue](const PortMapperStatus& status) {
                                          engineQueue->async([weak, status] {
                                              if (auto state = weak.lock()) state->statusChanged(status);
                                          });
                                      });
}

RouterPortMapping::~RouterPortMapping() { state_->mapper->interrupt(); }

void RouterPortMapping::apply() {
    VEL_ON_QUEUE(*state_->queue);
    // A mapping made after the quit would outlive the host.
    if (state_->quitting) return;
    const auto port = state_->hooks.listenerPort();
    if (state_->hooks.reachAnywhere() && port != 0) {
        state_->mapper->start(port);
    } else {
        state_->mapper->stop();
        state_->publicAddress.reset();
    }
}

void RouterPortMapping::stop(std::function<void()> removed) {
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
    return reachAnywhere ? AwayStatus::checking : AwayStatus::off;
}

}  // namespace vel
