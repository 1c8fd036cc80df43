#pragma once

#include "host/engine/HostSession.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/messages/MessageType.hpp"

#include <memory>

namespace vel {

// Files the streaming phone sends: offers, chunks and ends, written to the
// downloads folder. Lives on the engine queue. Receives nothing yet: the
// files subsystem fills it in.
class FileReceiver {
public:
    explicit FileReceiver(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    void handle(MessageType, const Bytes&, HostSession&) { VEL_ON_QUEUE(*queue_); }
    // The session closed: its unfinished files go.
    void discard(HostSession&) { VEL_ON_QUEUE(*queue_); }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
