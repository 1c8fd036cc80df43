#pragma once

#include "host/engine/session/PhoneLink.hpp"
#include "kit/mac/FrontAppInfo.hpp"
#include "platform/session/FrontApplication.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vel {

// The application of the active window: told to the streaming phone as it
// starts and at every activation, and read for the widgets' status. The
// one owner of the front-application watch. Lives on the engine queue,
// where the watch reports.
class FrontAppReports : public std::enable_shared_from_this<FrontAppReports> {
public:
    // The streaming phone, when one streams.
    using Streaming = std::function<PhoneLink*()>;

    FrontAppReports(std::unique_ptr<FrontApplication> frontApp, Streaming streaming)
            : frontApp_(std::move(frontApp)), streaming_(std::move(streaming)) {}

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
    Streaming streaming_;
};

}  // namespace vel
