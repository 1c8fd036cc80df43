/*
 * Replaces the relay agent whole instead of reconfiguring it: a restart stops the one in use, asks
 * the endpoint hook afresh, then makes, wires and starts a successor, or runs the off hook when
 * there is no endpoint.
 */
#include "host/engine/reach/RelayAgent.hpp"

#include "kit/base/QueueAffinity.hpp"

namespace vel {

RelayAgent::RelayAgent(std::shared_ptr<Queue> queue, Connector connector, std::string room, Hooks hooks)
    : queue_(std::move(queue)), connector_(std::move(connector)), room_(std::move(room)), hooks_(std::move(hooks)) {}

std::string RelayAgent::logText(const RelayHostAgent::Status& status) {
    using Case = RelayHostAgent::Status::Case;
    switch (status.kind()) {
        case Case::retrying: return "retrying(\"" + status.reason() + "\")";
        case Case::stopped: return "stopped";
        case Case::connecting: return "connecting";
        case Case::online: return "online";
    }
    return {};
}

void RelayAgent::stopAgent() {
    if (!agent_) return;
    // Emptying agent_ first means this object no longer owns the old agent; the local pointer and
    // the task below keep it alive.
    auto old = std::exchange(agent_, nullptr);
    old->stop();
    // The stop runs as a task of its own and reports `stopped` only while
    // the agent still exists: hold it until that task has run.
    queue_->async([old] {});
}

void RelayAgent::restart() {
    VEL_ON_QUEUE(*queue_);
    stopAgent();
    const auto endpoint = hooks_.endpoint();
    if (!endpoint) {
        hooks_.off();
        return;
    }
    agent_ = RelayHostAgent::make(*endpoint, room_, connector_);
    // Both handlers copy their hook instead of capturing this object, and are set before start(),
    // so the first status already finds them.
    agent_->setOnIncoming([incoming = hooks_.incoming](std::shared_ptr<FramedConnection> connection) {
        incoming(std::move(connection));
    });
    agent_->setOnStatus([changed = hooks_.statusChanged](const RelayHostAgent::Status& status) { changed(status); });
    agent_->start();
    hooks_.started();
}

}  // namespace vel
