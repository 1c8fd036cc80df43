#pragma once

#include "host/engine/apps/FrontAppReports.hpp"
#include "host/engine/session/SessionPart.hpp"
#include "host/engine/status/HostDescription.hpp"

#include <functional>

namespace vel {

// What the host is and can do, told as the phone starts, then what the
// phone needs asked of the user here, then the front application.
class HostInfoPart final : public SessionPart {
public:
    using Started = std::function<void(const ClientInfo& request)>;

    HostInfoPart(const HostDescription& description, const FrontAppReports& frontApps, Started started)
            : description_(description), frontApps_(frontApps), started_(std::move(started)) {}

    void start(const std::shared_ptr<PhoneLink>& phone, const SessionFacts& facts) override {
        description_.tell(*phone);
        if (started_ && facts.request) started_(*facts.request);
        frontApps_.tell(*phone);
    }

private:
    const HostDescription& description_;
    const FrontAppReports& frontApps_;
    Started started_;
};

}  // namespace vel
