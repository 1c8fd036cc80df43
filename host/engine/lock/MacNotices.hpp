#pragma once

#include "kit/base/Queue.hpp"
#include "kit/protocol/messages/MacNotice.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vel {

// What the host tells the streaming phone about this computer that the
// phone's user cannot see: a prompt on its screen, the display being woken,
// the lid closed with no display lit (and whether it runs on battery). Sent
// on every change, never periodically. Lives on the engine queue.
class MacNotices : public std::enable_shared_from_this<MacNotices> {
public:
    struct Hooks {
        // Sends the notice to the streaming phone; false when none streams.
        std::function<bool(const MacNotice&)> send;
        std::function<bool()> streaming;
        std::function<bool()> wakingUp;
        std::function<bool()> onBattery;
    };
    MacNotices(std::shared_ptr<Queue> queue, Hooks hooks) : queue_(std::move(queue)), hooks_(std::move(hooks)) {}

    // Sends the current notice to the streaming phone.
    void send();
    void setPrompt(bool up);
    // Any queue (the prompt watch looks on the main one): a prompt came or
    // went, told here on the engine queue while a phone streams, so a
    // finding that arrives after its session left nothing for the next.
    void promptFound(bool up);
    void setLid(bool dark);
    bool lidNoticed() const { return lid_; }
    // A new session starts with nothing noticed.
    void clear();

private:
    std::shared_ptr<Queue> queue_;
    Hooks hooks_;
    bool prompt_ = false;
    bool lid_ = false;
};

}  // namespace vel
