/*
 * Ties the host's SpacesReports to one phone's session: reporting runs from start to stop, and
 * each showSpace message becomes a request to switch desktops.
 */
#pragma once

#include "host/engine/session/SessionPart.hpp"
#include "host/engine/spaces/SpacesReports.hpp"

namespace vel {

// The desktops as the phone's spaces, reported while it streams.
class SpacesPart final : public SessionPart {
public:
    explicit SpacesPart(SpacesReports& spaces) : spaces_(spaces) {}

    std::vector<MessageType> handles() const override { return {MessageType::showSpace}; }
    void start(const std::shared_ptr<PhoneLink>&, const SessionFacts&) override { spaces_.start(); }
    void handle(MessageType, Bytes payload) override { spaces_.show(payload); }
    void stop(EndReason) override { spaces_.stop(); }

private:
    // Not owned: the same reports serve the next phone's session.
    SpacesReports& spaces_;
};

}  // namespace vel
