#pragma once

#include "host/engine/cover/ScreenCover.hpp"
#include "host/engine/session/SessionPart.hpp"

namespace vel {

// The screen cover's share of a session: it goes up as the phone starts
// (unless the phone draws its own pointer), follows that choice, and comes
// down, or locks, as the session ends.
class CoverPart final : public SessionPart {
public:
    explicit CoverPart(ScreenCover& cover) : cover_(cover) {}

    void start(const std::shared_ptr<PhoneLink>&, const SessionFacts& facts) override {
        cover_.sessionStarted(drawsOwnPointer(facts));
    }
    void update(const SessionFacts& facts, const std::optional<ClientInfo>&) override {
        cover_.pointerChanged(drawsOwnPointer(facts));
    }
    void stop(EndReason reason) override {
        cover_.sessionEnded(reason == EndReason::onPurpose, reason == EndReason::leftApp);
    }

private:
    static bool drawsOwnPointer(const SessionFacts& facts) {
        return facts.request && facts.request->localPointer == true;
    }

    ScreenCover& cover_;
};

}  // namespace vel
