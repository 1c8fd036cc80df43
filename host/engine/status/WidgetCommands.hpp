#pragma once

#include "host/engine/HostSession.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/MacCommand.hpp"

#include <memory>

namespace vel {

class ClipboardSync;
class InputHandler;
class MacLock;
class MediaKeys;
class SpacesReports;
class StatusBuilder;

// A phone's requests that stream nothing: a widget's command, answered with
// the status once the command has taken effect, and a lock request,
// answered once the session reported the lock. Each such connection closes
// once answered; a keep-awake command is announced, for the engine to
// change the setting as the user would. Lives on the engine queue.
class WidgetCommands : public std::enable_shared_from_this<WidgetCommands> {
public:
    // The parts the commands act through, all made before it.
    struct Parts {
        MacLock& lock;
        StatusBuilder& status;
        SpacesReports& spaces;
        ClipboardSync& clipboard;
        InputHandler& input;
        std::weak_ptr<MediaKeys> mediaKeys;  // main queue
    };

    // With `dryRun` the commands that reach the desktop do nothing.
    WidgetCommands(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main, Parts parts, bool dryRun, EngineLink& link)
            : queue_(std::move(queue)), main_(std::move(main)), parts_(parts), dryRun_(dryRun), link_(link.keep()) {}

    void run(const MacCommand& command, const std::shared_ptr<HostSession>& session, const ClientInfo& info);
    void lock(HostSession& session, const ClientInfo& info);

private:
    void sendStatus(const MacCommand& command, const std::weak_ptr<HostSession>& session);

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> main_;
    Parts parts_;
    const bool dryRun_;
    std::shared_ptr<EngineLink> link_;
};

}  // namespace vel
