#pragma once

#include "host/reach/PortMapperNetwork.hpp"
#include "kit/base/Queue.hpp"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vel {

// A router for tests, behind the port mapper's network seam: it answers
// from the test's script and writes down every call with the second (of
// `clock`, from its making) at which it came. Without a script it has no
// gateway at all. Calls come from the mapper's queue; reading the log is
// safe from any thread.
class FakeRouterNetwork final : public PortMapperNetwork {
public:
    explicit FakeRouterNetwork(const Queue& clock) : clock_(clock), start_(clock.now()) {}

    std::optional<std::string> gateway;
    std::function<NatPmpResult(std::uint32_t lease, const Cancellation&)> natPMPReply =
        [](std::uint32_t, const Cancellation&) { return NatPmpResult::noAddress(); };
    std::function<std::optional<UPnPResult>(const Cancellation&)> upnpReply = [](const Cancellation&) {
        return std::optional<UPnPResult>();
    };

    // A router at `address` that maps through NAT-PMP to `external`:`port`
    // and answers a removal.
    void mapsThroughNatPmp(const std::string& address, const std::string& external, std::uint16_t port) {
        gateway = address;
        natPMPReply = [external, port](std::uint32_t lease, const Cancellation&) {
            return lease ? NatPmpResult::mapped(external, port) : NatPmpResult::addressOnly(external);
        };
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    std::vector<std::optional<UPnPMapping>> upnpCurrents() const {
        std::lock_guard lock(mutex_);
        return upnpCurrents_;
    }
    // The seconds at which attempts began (each asks for the gateway first).
    std::vector<long> attemptTimes() const {
        std::lock_guard lock(mutex_);
        return attempts_;
    }

    std::optional<std::string> defaultGateway() override {
        note("gateway");
        return gateway;
    }
    NatPmpResult natPMP(const std::string& at, std::uint16_t port, std::uint32_t lease,
                        const Cancellation& cancellation) override {
        note("natPMP " + at + " " + std::to_string(port) + " " + std::to_string(lease));
        return natPMPReply(lease, cancellation);
    }
    std::optional<UPnPResult> tryUPnP(std::uint16_t port, const std::optional<UPnPMapping>& current,
                                      const Cancellation& cancellation) override {
        note("upnp " + std::to_string(port));
        {
            std::lock_guard lock(mutex_);
            upnpCurrents_.push_back(current);
        }
        return upnpReply(cancellation);
    }
    void deleteUPnP(const UPnPMapping& mapping, const Cancellation&) override {
        note("delete " + mapping.control + " " + std::to_string(mapping.externalPort));
    }

private:
    void note(const std::string& call) {
        const auto second = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - start_).count();
        std::lock_guard lock(mutex_);
        if (call == "gateway") attempts_.push_back(static_cast<long>(second));
        calls_.push_back(std::to_string(second) + " " + call);
    }

    const Queue& clock_;
    TimePoint start_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::optional<UPnPMapping>> upnpCurrents_;
    std::vector<long> attempts_;
};

}  // namespace vel
