#pragma once

#include "host/engine/apps/FrontAppReports.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "host/engine/session/SessionPart.hpp"
#include "host/engine/status/HostDescription.hpp"

namespace vel {

// What the host is and can do, told as the phone starts, then what the
// phone needs asked of the user here (the parts that ask it hear the phone
// starting), then the front application.
class HostInfoPart final : public SessionPart {
public:
    HostInfoPart(const HostDescription& description, const FrontAppReports& frontApps, EngineLink& link)
            : description_(description), frontApps_(frontApps), link_(link.keep()) {}

    void start(const std::shared_ptr<PhoneLink>& phone, const SessionFacts& facts) override {
        description_.tell(*phone);
        if (facts.request) link_->events().announce(events::PhoneStarting{*facts.request});
        frontApps_.tell(*phone);
    }

private:
    const HostDescription& description_;
    const FrontAppReports& frontApps_;
    std::shared_ptr<EngineLink> link_;
};

}  // namespace vel
