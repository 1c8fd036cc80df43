#include "host/engine/apps/FrontAppReports.hpp"

#include "host/engine/HostSession.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "kit/base/VelJSON.hpp"

namespace vel {

FrontAppReports::FrontAppReports(std::unique_ptr<FrontApplication> frontApp, EngineLink& link)
        : frontApp_(std::move(frontApp)), link_(link.keep()) {
    // The engine's board goes before its parts do.
    link_->events().on<events::DisplayServerBack>([this] { reconnect(); });
}

void FrontAppReports::start() {
    std::weak_ptr<FrontAppReports> weak = weak_from_this();
    // Every activation reaches the streaming phone; no front application
    // reaches it as the empty one.
    frontApp_->watch([weak](const std::optional<FrontAppInfo>& app) {
        auto self = weak.lock();
        if (!self) return;
        if (auto* phone = self->link_->streaming()) send(*phone, app.value_or(FrontAppInfo{}));
    });
}

void FrontAppReports::send(PhoneLink& phone, const FrontAppInfo& app) {
    const auto& request = phone.request();
    if (request && request->purpose == SessionPurpose::lock) return;
    phone.send(MessageType::frontApp, VelJSON::encode(app));
}

}  // namespace vel
