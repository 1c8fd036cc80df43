#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "kit/base/Queue.hpp"
#include "kit/protocol/pairing/HostIdentity.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "platform/discovery/Advertiser.hpp"
#include "platform/network/ConnectionListener.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// The engine's front door on the local network: the listener, its
// announcement over mDNS, the status text the user sees and the lines that
// say the host is ready. Every connection it takes is announced for the
// engine's admission, and so is the moment phones can connect. Lives on the
// engine queue.
class LanListener : public std::enable_shared_from_this<LanListener> {
public:
    struct Services {
        std::shared_ptr<Queue> queue;
        ConnectionListenerFactory makeListener;
        AdvertiserFactory makeAdvertiser;
        std::function<bool(const std::string& address)> isLocalAddress;
        std::function<std::optional<std::string>()> localIPv4Address;
        std::function<std::vector<std::string>()> localAddresses;
    };
    struct Options {
        HostIdentity identity;
        std::uint16_t port = 0;  // 0: any free port
        bool autoApprovePairing = false;
    };

    // `link` outlives the listener: the engine owns both.
    static std::shared_ptr<LanListener> make(Services services, Options options, EngineLink& link);

    void start();
    // 0 until the listener is ready.
    std::uint16_t port() const { return port_; }

private:
    LanListener(Services services, Options options, EngineLink& link);
    void failed(const std::string& status, const std::string& description, const std::string& line);
    void listening(std::uint16_t port);
    void advertiserChanged(const AdvertiserStatus& status);
    void sayReady();

    Services services_;
    Options options_;
    std::shared_ptr<EngineLink> link_;
    std::unique_ptr<ConnectionListener> listener_;
    std::unique_ptr<Advertiser> advertiser_;
    std::uint16_t port_ = 0;
    // The ready lines wait a moment for mDNS to settle, then tell it as it
    // stands; a publication that comes later gets a line of its own.
    TimerHandle readyTimer_;
    bool saidReady_ = false;
    bool saidPublished_ = false;
};

}  // namespace vel
