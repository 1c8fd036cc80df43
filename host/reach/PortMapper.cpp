/*
 * Keeps one port mapping on the router alive, trying NAT-PMP first and UPnP second. start(),
 * refresh() and stop() post their work to the queue, so attempts and removals follow one another
 * there. An attempt that is not cut short ends in didMap() or didFail(), which arm the single
 * timer for the next one. stop() cancels attemptCut_ from the caller's thread to end a running
 * wait, then removes the mapping on the queue.
 */
#include "host/reach/PortMapper.hpp"

namespace vel {

namespace {

// Renewing at half the lease leaves the other half for retries.
constexpr auto renewalDelay = std::chrono::seconds(PortMapper::lease / 2);
constexpr auto retryWhileMapped = std::chrono::seconds(30);
constexpr auto retryWhileWorking = std::chrono::seconds(10);
constexpr auto recheckDelay = std::chrono::seconds(120);
constexpr int quickRetries = 2;

}  // namespace

std::shared_ptr<PortMapper> PortMapper::make(std::shared_ptr<Queue> queue, std::shared_ptr<PortMapperNetwork> network,
                                             StatusHandler onStatus) {
    // start(), refresh() and stop() use shared_from_this(), so the object must be owned by a
    // shared_ptr from the beginning.
    return std::shared_ptr<PortMapper>(new PortMapper(std::move(queue), std::move(network), std::move(onStatus)));
}

PortMapper::PortMapper(std::shared_ptr<Queue> queue, std::shared_ptr<PortMapperNetwork> network,
                       StatusHandler onStatus)
    : queue_(std::move(queue)), network_(std::move(network)), onStatus_(std::move(onStatus)) {}

// The timer's task holds only a weak pointer, so a pending renewal does not keep the object alive.
PortMapper::~PortMapper() { renewTimer_.cancel(); }

void PortMapper::start(std::uint16_t port) {
    queue_->async([self = shared_from_this(), port] {
        self->running_ = true;
        self->internalPort_ = port;
        self->setStatus(Status::working());
        self->attempt();
    });
}

void PortMapper::refresh() {
    queue_->async([self = shared_from_this()] {
        if (self->running_) self->attempt();
    });
}

void PortMapper::stop(std::function<void()> removed) {
    // Whatever runs on the queue now, and whatever was queued before this
    // stop, returns from its waits at once and reports nothing.
    attemptCut_.cancel();
    queue_->async([self = shared_from_this(), removed = std::move(removed)] {
        self->stopOnQueue();
        if (removed) removed();
    });
}

void PortMapper::interrupt() {
    attemptCut_.cancel();
    // This also ends a removal in progress; stopOnQueue() resets only attemptCut_.
    removalCut_.cancel();
}

void PortMapper::stopOnQueue() {
    running_ = false;
    renewTimer_.cancel();
    renewTimer_ = {};
    failedRenewals_ = 0;
    // The removal waits on removalCut_, since attemptCut_ is still cancelled at this point.
    removeMapping();
    setStatus(Status::off());
    // Reset comes last, once the waits it ended have returned, so that a later start() can wait
    // again.
    attemptCut_.reset();
}

std::optional<UPnPMapping> PortMapper::activeUPnP() const {
    if (active_) {
        if (const auto* upnp = std::get_if<UPnPMapping>(&*active_)) return *upnp;
    }
    return std::nullopt;
}

void PortMapper::attempt() {
    const auto gateway = network_->defaultGateway();
    if (cut()) return;
    if (!gateway) {
        didFail(Status::failed(noRouterText));
        return;
    }

    const auto natPMP = network_->natPMP(*gateway, internalPort_, lease, attemptCut_);
    if (natPMP.kind == NatPmpResult::Kind::mapped) {
        // Recorded before cut() is asked, so a stop that came meanwhile still finds the mapping
        // and removes it.
        active_ = NatPmpMapping{*gateway, natPMP.port};
        if (!cut()) didMap(natPMP.address, natPMP.port, "NAT-PMP");
        return;
    }
    if (cut()) return;

    if (const auto upnp = network_->tryUPnP(internalPort_, activeUPnP(), attemptCut_)) {
        switch (upnp->kind) {
            case UPnPResult::Kind::mapped:
                active_ = upnp->mapping;
                if (!cut()) didMap(upnp->address, upnp->mapping.externalPort, "UPnP");
                return;
            case UPnPResult::Kind::stopped:
                // Only the removal that follows needs it.
                active_ = upnp->mapping;
                return;
            case UPnPResult::Kind::blocked:
                if (!cut()) didFail(Status::blocked(upnp->blocker));
                return;
        }
    }
    if (cut()) return;

    // Neither way gave a mapping, so the NAT-PMP answer picks the reason to show. `mapped` has
    // returned above and only completes the switch.
    switch (natPMP.kind) {
        case NatPmpResult::Kind::addressOnly:
            if (const auto blocker = PortMapping::blocker(natPMP.address)) {
                didFail(Status::blocked(*blocker));
            } else {
                didFail(Status::failed(notForwardingText));
            }
            return;
        case NatPmpResult::Kind::networkFailure: didFail(Status::blocked(PortMapping::Blocker::secondRouter)); return;
        case NatPmpResult::Kind::noAddress:
        case NatPmpResult::Kind::mapped: didFail(Status::failed(notForwardingText)); return;
    }
}

void PortMapper::didMap(const std::string& address, std::uint16_t port, const std::string& method) {
    if (const auto blocker = PortMapping::blocker(address)) {
        // The mapping stays active, so a stop still removes it.
        didFail(Status::blocked(*blocker));
        return;
    }
    failedRenewals_ = 0;
    setStatus(Status::mapped(address, port, method));
    scheduleRenewal();
}

void PortMapper::didFail(const Status& failure) {
    const bool renewing = status_.kind == Status::Kind::mapped;
    const bool starting = status_.kind == Status::Kind::working;
    // After a start, the first two failures each retry in 10 s and leave the status at working;
    // the third shows the failure and rechecks in 120 s. A failed renewal does the same at 30 s,
    // with the status still mapped. Once a failure is shown, further ones go straight to the 120 s
    // recheck.
    if ((renewing || starting) && failedRenewals_ < quickRetries) {
        ++failedRenewals_;
        scheduleAttempt(renewing ? retryWhileMapped : retryWhileWorking);
        return;
    }
    failedRenewals_ = 0;
    setStatus(failure);
    scheduleAttempt(recheckDelay);
}

void PortMapper::scheduleAttempt(Duration delay) {
    // Replacing the pending timer keeps a refresh() from starting a second chain of attempts.
    renewTimer_.cancel();
    std::weak_ptr<PortMapper> weak = weak_from_this();
    renewTimer_ = queue_->after(delay, [weak] {
        const auto self = weak.lock();
        if (self && self->running_) self->attempt();
    });
}

void PortMapper::scheduleRenewal() { scheduleAttempt(renewalDelay); }

void PortMapper::removeMapping() {
    if (!active_) return;
    if (const auto* upnp = std::get_if<UPnPMapping>(&*active_)) {
        network_->deleteUPnP(*upnp, removalCut_);
    } else if (const auto* natPMP = std::get_if<NatPmpMapping>(&*active_)) {
        // A lease of 0 asks for removal. The result is ignored, and the mapping is forgotten
        // either way.
        network_->natPMP(natPMP->gateway, internalPort_, 0, removalCut_);
    }
    active_.reset();
}

void PortMapper::setStatus(const Status& status) {
    // A renewal that brings the same status again is not reported.
    if (status == status_) return;
    status_ = status;
    if (onStatus_) onStatus_(status_);
}

}  // namespace vel
