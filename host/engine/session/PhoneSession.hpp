#pragma once

#include "host/engine/session/SessionPart.hpp"

#include <map>
#include <memory>

namespace vel {

struct HostSession;

// A phone's streaming session: made when the phone asks to stream, dropped
// when its connection ends or another phone takes over. It owns its parts;
// starting, updating and ending the session is a turn over them. Engine
// queue only.
class PhoneSession {
public:
    PhoneSession(std::shared_ptr<HostSession> phone, const FactsBoard& facts, SessionParts parts);
    PhoneSession(const PhoneSession&) = delete;
    PhoneSession& operator=(const PhoneSession&) = delete;

    const std::shared_ptr<HostSession>& phone() const { return phone_; }

    // Each part starts with the facts as they stand when its turn comes, so
    // a part later in the list sees what an earlier one set up.
    void start();
    void update(const std::optional<ClientInfo>& previous);
    // Whether a part took the message.
    bool handle(MessageType type, Bytes payload);
    void stop(EndReason reason);

private:
    std::shared_ptr<HostSession> phone_;
    const FactsBoard& facts_;
    SessionParts parts_;
    std::map<MessageType, SessionPart*> routes_;
};

}  // namespace vel
