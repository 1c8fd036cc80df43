#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/PhoneLink.hpp"
#include "kit/mac/FrontAppInfo.hpp"
#include "platform/session/FrontApplication.hpp"

#include <memory>
#include <optional>

namespace vel {

// The application of the active window: told to the streaming phone as it
// starts and at every activation, and read for the widgets' status. The
// one owner of the front-application watch, which goes on on the display
// server that came back. Lives on the engine queue, where the watch
// reports; the streaming phone is the engine link's.
class FrontAppReports : public std::enable_shared_from_this<FrontAppReports> {
public:
    FrontAppReports(std::unique_ptr<FrontApplication> frontApp, EngineLink& link);

    // Follows the activations from now on.
    void start();
    std::optional<FrontAppInfo> current() const { return frontApp_->current(); }
    // The display server came back: the watch goes on there.
    void reconnect() { frontApp_->reconnect(); }
    // `phone` hears the front application as it is now.
    void tell(PhoneLink& phone) const { send(phone, current().value_or(FrontAppInfo{})); }

private:
    static void send(PhoneLink& phone, const FrontAppInfo& app);

    std::unique_ptr<FrontApplication> frontApp_;
    std::shared_ptr<EngineLink> link_;
};

}  // namespace vel
