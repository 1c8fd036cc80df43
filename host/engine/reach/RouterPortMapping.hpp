#pragma once

#include "host/reach/PortMapper.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"
#include "kit/reach/PortMapperStatus.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// The router's port mapping for the listener (the reach-anywhere setting)
// and the public address it gives: starts and stops the port mapper, turns
// its reports into the public address, log lines and the published port
// status, and checks from outside (through a relay's probe, 3 s after each
// new address and then every 30 minutes) that the address really answers.
// Lives on the engine queue; the mapper works on its own queue and its
// reports hop back here. `stop` may be called from any thread.
class RouterPortMapping {
public:
    struct Hooks {
        std::function<bool()> reachAnywhere;          // the engine's setting
        std::function<std::uint16_t()> listenerPort;  // 0 until the listener is ready
        std::function<AwayStatus()> awayStatus;       // the engine's whole away status
        std::function<void()> diagnoseAway;           // the away status or the address changed
        std::function<void(const PortMapperStatus&)> publish;  // the status the user interface shows
        std::function<void(const std::string&)> log;
        // Asks from outside whether the public address answers on `port`;
        // `done` runs on the engine queue with the answer, or none.
        std::function<void(std::uint16_t port, std::function<void(std::optional<bool> reachable)> done)> probe;
    };

    static constexpr std::chrono::seconds firstProbe{3};
    static constexpr std::chrono::seconds probeInterval{1800};

    RouterPortMapping(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> mapperQueue,
                      std::shared_ptr<PortMapperNetwork> network, Hooks hooks);
    // Ends the mapper's waits, so that its queue lets go at once, and the probe.
    ~RouterPortMapping();

    // The setting or the listener's port changed: map while both say so.
    void apply();
    // The host is quitting: removes the mapping (`removed` then runs on the
    // mapper's queue) and maps nothing more. Any thread.
    void stop(std::function<void()> removed);
    // The network path became usable again: a new attempt if mapping.
    void refresh();
    // The router's address and port while the router reports a mapping.
    std::optional<std::string> publicAddress() const;
    // The last outside probe found the public address unreachable.
    bool outsideBlocked() const;
    // The away status as far as the router decides it.
    AwayStatus awayStatus(bool reachAnywhere) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vel
