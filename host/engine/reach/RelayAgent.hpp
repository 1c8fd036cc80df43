#pragma once

#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "kit/reach/Connector.hpp"
#include "kit/reach/RelayHostAgent.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// Keeps this computer registered with the relay so phones reach it from
// away, handing each relayed connection to the engine. Lives on the engine
// queue: the agent, its connections and every hook run there. At most one
// agent at a time; each restart replaces it.
class RelayAgent {
public:
    struct Hooks {
        // The relay to register with; none while remote access is off or
        // when the address cannot be read.
        std::function<std::optional<RelayEndpoint>()> endpoint;
        // A phone the relay joined to us, already in frame mode.
        std::function<void(std::shared_ptr<FramedConnection>)> incoming;
        // Every status the agent in use reports.
        std::function<void(const RelayHostAgent::Status&)> statusChanged;
        // No agent runs: remote access is off or the address is unreadable.
        std::function<void()> off;
        // A new agent has started.
        std::function<void()> started;
    };

    RelayAgent(std::shared_ptr<Queue> queue, Connector connector, std::string room, Hooks hooks);
    RelayAgent(const RelayAgent&) = delete;
    RelayAgent& operator=(const RelayAgent&) = delete;

    // The relay settings changed (or the host started): the agent in use
    // stops and, with a relay to use, a new one registers.
    void restart();

    // The status as the log writes it: the case's name, and for `retrying`
    // its reason in quotes inside parentheses.
    static std::string logText(const RelayHostAgent::Status& status);

private:
    void stopAgent();

    std::shared_ptr<Queue> queue_;
    Connector connector_;
    std::string room_;
    Hooks hooks_;
    std::shared_ptr<RelayHostAgent> agent_;
};

}  // namespace vel
