#pragma once

#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"
#include "kit/reach/CloudDirectory.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// The host's record in the user's cloud directory: decides what it says or
// whether it goes, publishes it, shows the outcome and retries failures
// after 60 s, doubling up to 30 minutes. Publications run on the cloud
// queue one at a time in the order asked, so an older write never lands
// after a newer one, and at most one retry waits at a time (a newer one
// replaces it), so an outage starts no chain of retries per request.
// Lives on the engine queue; the directory's blocking work runs on the
// cloud queue and its outcomes hop back. Outcomes that arrive after the
// owner is gone are dropped.
class CloudPublishing {
public:
    // What the engine holds now.
    struct Facts {
        std::string hostName;
        std::optional<std::string> publicAddress;
        std::optional<RelayEndpoint> relay;  // the relay in use, while remote access is on
        AwayStatus away = AwayStatus::off;
    };
    struct Hooks {
        std::function<Facts()> facts;
        std::function<void(const std::string&)> log;
        // The status line the user interface shows.
        std::function<void(const std::string&)> status;
        // The settings file, where "cloudFolder" names the folder; the
        // status says so while none is set, since no window sets it.
        std::string settingsFile;
    };

    static constexpr double firstRetryDelay = 60;
    static constexpr double maxRetryDelay = 1800;

    // Whether a record should go rather than be written; none while the
    // away status is still being checked (the record is left as it is).
    static std::optional<bool> shouldRemove(const Facts& facts);

    CloudPublishing(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> cloudQueue,
                    std::shared_ptr<CloudDirectory> cloud, std::string roomID, Hooks hooks);
    ~CloudPublishing();
    CloudPublishing(const CloudPublishing&) = delete;
    CloudPublishing& operator=(const CloudPublishing&) = delete;

    // Publishes what the facts say; unless forced, only when the name, the
    // address, the relay or the removal decision changed.
    void publish(bool force);

    // Engine queue; the delay of the next retry.
    double retryDelay() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vel
