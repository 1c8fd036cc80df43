#pragma once

#include "host/engine/HostSession.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"

#include <memory>
#include <string>

namespace vel {

// The clipboard shared with the streaming phone: this computer's copies go
// to the phone while the sync runs, the phone's come here, and the widgets
// read and set it. Lives on the engine queue. Does nothing yet: the
// clipboard subsystem fills it in.
class ClipboardSync {
public:
    explicit ClipboardSync(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    void start() { VEL_ON_QUEUE(*queue_); }
    void stop() { VEL_ON_QUEUE(*queue_); }
    // A clipboard message from the phone.
    void writeFromPhone(const Bytes&) { VEL_ON_QUEUE(*queue_); }
    // The phone's Copy: copies the selection and sends it back.
    void copySelection(HostSession&) { VEL_ON_QUEUE(*queue_); }
    // The widgets' set-clipboard command.
    void setText(const std::string&) { VEL_ON_QUEUE(*queue_); }

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vel
