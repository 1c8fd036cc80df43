#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "host/engine/session/SessionPart.hpp"
#include "host/engine/session/WorkToken.hpp"
#include "host/engine/status/StatusReplies.hpp"
#include "kit/base/Queue.hpp"

#include <memory>

namespace vel {

class StatusBuilder;

// The widgets' status as the streaming phone asks for it, answered through
// the phone's own StatusReplies so a phone asking faster than it reads
// holds one report at a time. Made with the phone's session; as it stops,
// the build under way for it ends at its next step. Engine queue.
class StatusPart final : public SessionPart {
public:
    StatusPart(std::shared_ptr<Queue> queue, std::weak_ptr<StatusBuilder> builder, EngineLink& link)
            : queue_(std::move(queue)), builder_(std::move(builder)), link_(link.keep()) {}

    std::vector<MessageType> handles() const override { return {MessageType::status}; }
    void start(const std::shared_ptr<PhoneLink>& phone, const SessionFacts&) override { phone_ = phone; }
    void handle(MessageType type, Bytes payload) override;
    void stop(EndReason) override { wanted_.cancel(); }

private:
    std::shared_ptr<Queue> queue_;
    std::weak_ptr<StatusBuilder> builder_;
    std::shared_ptr<EngineLink> link_;
    std::weak_ptr<PhoneLink> phone_;
    std::shared_ptr<StatusReplies> replies_;  // once the phone asked
    WorkToken wanted_;                        // the builds' for this session
};

}  // namespace vel
