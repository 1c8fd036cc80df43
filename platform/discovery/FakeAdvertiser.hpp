/*
 * Publishes one service at a time into the fake network and keeps its id, which is needed to take
 * it out again. There is no thread here: start() and stop() change the network before they return,
 * and only the status travels through the reporter and its queue.
 */
#pragma once

#include "platform/discovery/Advertiser.hpp"
#include "platform/discovery/FakeMdnsNetwork.hpp"

#include <optional>

namespace vel {

// Advertises on a FakeMdnsNetwork, at a loopback address by default so that
// a test can connect to what a fake browser finds. Reports and logs like
// the real one.
class FakeAdvertiser final : public Advertiser {
public:
    FakeAdvertiser(std::shared_ptr<FakeMdnsNetwork> network, Queue& queue, StatusHandler onStatus = {},
                   std::string address = "127.0.0.1")
        : network_(std::move(network)), address_(std::move(address)), reporter_(queue, std::move(onStatus)) {}
    ~FakeAdvertiser() override { withdraw(); }

    static AdvertiserFactory factory(std::shared_ptr<FakeMdnsNetwork> network, std::string address = "127.0.0.1") {
        return [network, address](Queue& queue, StatusHandler onStatus) -> std::unique_ptr<Advertiser> {
            return std::make_unique<FakeAdvertiser>(network, queue, std::move(onStatus), address);
        };
    }

    void start(const BonjourService& service, std::uint16_t port) override {
        // Comes before the daemon check, so a start() that ends as `unavailable` leaves no earlier
        // service published.
        withdraw();
        // Looked at only now: a daemon switched on later brings no advertising until start() is
        // called again.
        if (!network_->isDaemonRunning()) {
            reporter_.report({AdvertiserStatus::State::unavailable, {}, "no Avahi daemon is running"});
            return;
        }
        id_ = network_->publish(service, port, address_);
        reporter_.report({AdvertiserStatus::State::advertising, service.name, {}});
    }

    void stop() override {
        withdraw();
        reporter_.report({});
    }

    AdvertiserStatus status() const override { return reporter_.status(); }

private:
    void withdraw() {
        if (id_) network_->withdraw(*id_);
        // With the id cleared, a second call does nothing, as when the destructor follows stop().
        id_.reset();
    }

    std::shared_ptr<FakeMdnsNetwork> network_;
    std::string address_;
    AdvertiserStatusReporter reporter_;
    std::optional<int> id_;
};

}  // namespace vel
