/*
 * Runs a phone's session as turns over its ordered parts, and routes each incoming message to the
 * one part that claimed its type at construction.
 */
#include "host/engine/session/PhoneSession.hpp"

#include "host/engine/HostSession.hpp"

namespace vel {

PhoneSession::PhoneSession(std::shared_ptr<HostSession> phone, const FactsBoard& facts, SessionParts parts)
        : phone_(std::move(phone)), facts_(facts), parts_(std::move(parts)) {
    for (const auto& part : parts_) {
        // emplace keeps an existing entry, so if two parts claim one type, the earlier in the list
        // gets it.
        for (const auto type : part->handles()) routes_.emplace(type, part.get());
    }
}

void PhoneSession::start() {
    const std::shared_ptr<PhoneLink> link = phone_;
    for (const auto& part : parts_) part->start(link, facts_.now());
}

void PhoneSession::update(const std::optional<ClientInfo>& previous) {
    for (const auto& part : parts_) part->update(facts_.now(), previous);
}

bool PhoneSession::handle(MessageType type, Bytes payload) {
    const auto route = routes_.find(type);
    // No part claimed this type; the caller still has to deal with it.
    if (route == routes_.end()) return false;
    route->second->handle(type, std::move(payload));
    return true;
}

void PhoneSession::stop(EndReason reason) {
    for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) (*part)->stop(reason);
}

}  // namespace vel
