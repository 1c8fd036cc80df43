#pragma once

#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/RelayEndpoint.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "kit/reach/Connector.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vel {

// The host's presence at a relay: one long-lived control connection
// registered under the host's room, kept alive with pings and registered
// again with a growing back-off whenever it is lost. Each phone the relay
// announces is accepted on a connection of its own and handed over in frame
// mode. Lives on the connector's queue: start and stop may be called from
// any thread and hop there; callbacks run there.
class RelayHostAgent : public std::enable_shared_from_this<RelayHostAgent> {
    struct Passkey {};

public:
    class Status {
    public:
        enum class Case : std::uint8_t { retrying, stopped, connecting, online };

        static Status retrying(std::string reason) { return Status(Case::retrying, std::move(reason)); }
        static Status stopped() { return Status(Case::stopped); }
        static Status connecting() { return Status(Case::connecting); }
        static Status online() { return Status(Case::online); }

        Case kind() const { return kind_; }
        // Why the registration was lost; empty except for `retrying`.
        const std::string& reason() const { return reason_; }
        // "retrying: <reason>", "stopped", "connecting", "online".
        std::string description() const;

        bool operator==(const Status&) const = default;

    private:
        explicit Status(Case kind, std::string reason = {}) : kind_(kind), reason_(std::move(reason)) {}
        Case kind_;
        std::string reason_;
    };

    static constexpr std::chrono::seconds pingInterval{20};
    static constexpr double firstBackoff = 1.0;
    static constexpr double maxBackoff = 30.0;
    // An accept connection the relay leaves without an answer is given up
    // after this long, and no more than this many wait at once: the relay
    // decides how often "INCOMING" arrives, not us.
    static constexpr std::chrono::seconds acceptTimeout{15};
    static constexpr std::size_t maxPendingAccepts = 16;

    using IncomingHandler = std::function<void(std::shared_ptr<FramedConnection> connection)>;
    using StatusHandler = std::function<void(const Status& status)>;

    static std::shared_ptr<RelayHostAgent> make(RelayEndpoint endpoint, std::string room, Connector connector);
    RelayHostAgent(Passkey, RelayEndpoint endpoint, std::string room, Connector connector);
    RelayHostAgent(const RelayHostAgent&) = delete;
    RelayHostAgent& operator=(const RelayHostAgent&) = delete;

    const RelayEndpoint& endpoint() const { return endpoint_; }
    const std::string& room() const { return room_; }
    Queue& queue() const { return connector_.queue(); }

    // Set before start(); called on the queue.
    void setOnIncoming(IncomingHandler handler) { onIncoming_ = std::move(handler); }
    void setOnStatus(StatusHandler handler) { onStatus_ = std::move(handler); }

    void start();
    // Drops the registration and reports `stopped`. Phones already handed
    // over and accepts under way are left alone.
    void stop();

    // Queue only; for tests.
    std::size_t pendingAccepts() const { return accepts_.size(); }

private:
    struct PendingAccept {
        std::shared_ptr<FramedConnection> connection;
        TimerHandle deadline;
    };

    void attempt();
    void controlReady(const std::shared_ptr<FramedConnection>& connection);
    void readControlLine(const std::shared_ptr<FramedConnection>& connection);
    void handleControlLine(const std::shared_ptr<FramedConnection>& connection, const std::string& line);
    void controlClosed(const std::shared_ptr<FramedConnection>& connection, const ErrorPtr& error);
    void startPing(const std::shared_ptr<FramedConnection>& connection);
    void acceptPhone(const std::string& id);
    void acceptAnswered(std::uint64_t key, const std::string& reply);
    std::shared_ptr<FramedConnection> takeAccept(std::uint64_t key);
    void report(const Status& status);

    RelayEndpoint endpoint_;
    std::string room_;
    Connector connector_;
    IncomingHandler onIncoming_;
    StatusHandler onStatus_;

    std::shared_ptr<FramedConnection> control_;
    TimerHandle pingTimer_;
    TimerHandle retryTimer_;
    bool running_ = false;
    double backoff_ = firstBackoff;
    std::map<std::uint64_t, PendingAccept> accepts_;
    std::uint64_t nextAcceptKey_ = 0;
};

}  // namespace vel
