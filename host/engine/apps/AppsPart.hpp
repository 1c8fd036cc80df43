#pragma once

#include "host/engine/apps/AppRequests.hpp"
#include "host/engine/session/SessionPart.hpp"

namespace vel {

// The phone's launcher: the application list, icons, opening one, and the
// displays' previews.
class AppsPart final : public SessionPart {
public:
    explicit AppsPart(AppRequests& apps) : apps_(apps) {}

    std::vector<MessageType> handles() const override {
        return {MessageType::appList, MessageType::appIcons, MessageType::openApp, MessageType::displayPreviews};
    }
    void start(const std::shared_ptr<PhoneLink>& phone, const SessionFacts&) override { apps_.start(phone); }
    void handle(MessageType type, Bytes payload) override { apps_.handle(type, payload); }
    void stop(EndReason) override { apps_.stop(); }

private:
    AppRequests& apps_;
};

}  // namespace vel
