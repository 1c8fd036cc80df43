// One Mac command from the phone's widgets, and the status that answers it.

#include "host/engine/HostEngine.hpp"

#include "host/engine/clipboard/ClipboardSync.hpp"
#include "host/engine/input/InputHandler.hpp"
#include "host/engine/lock/ScreenLockReports.hpp"
#include "host/engine/spaces/SpacesReports.hpp"
#include "host/engine/status/MediaKeys.hpp"
#include "host/engine/status/StatusBuilder.hpp"
#include "kit/base/Log.hpp"

#include <algorithm>

namespace vel {

namespace {

// Both keep-awake and the media keys hand their work to the main queue, so the status waits this
// many seconds to show the result instead of the state before it.
constexpr double mediaCommandDelay = 0.6;
// Leaves the status time to go out before the channel is closed behind it.
constexpr double closeAfterStatus = 1.5;

}  // namespace

// Runs one command and ends in a single call to sendCommandStatus: a real lock makes it from
// lockMac's callback, every other case from the timer at the bottom. An action that lacks its
// argument or is held back by dry-run still gets its status.
void HostEngine::runWidgetCommand(const MacCommand& command, const std::shared_ptr<HostSession>& session,
                                  const ClientInfo& info) {
    session->info = info;
    log(std::string(rawValue(command.action)) + " from " + Log::escaped(info.deviceName) + "'s widget via " +
        std::string(rawValue(session->path())));
    // With dry-run input the actions that reach the desktop do nothing.
    const bool dryRun = config_.dryRunInput;
    double delay = 0;
    using Action = MacCommand::Action;
    switch (command.action) {
        case Action::status:
        case Action::getClipboard: break;
        case Action::lock:
            if (!dryRun) {
                // The status answers once the session has said whether it locked.
                std::weak_ptr<HostEngine> weak = weak_from_this();
                std::weak_ptr<HostSession> weakSession = session;
                // The result is ignored on purpose: the status goes out whether or not the lock
                // succeeded.
                lockMac([weak, weakSession, command](bool) {
                    if (auto engine = weak.lock()) engine->sendCommandStatus(command, weakSession);
                });
                // Returns instead of breaking, or the timer below would send a second status,
                // possibly before the lock has settled.
                return;
            }
            break;
        case Action::keepAwake: {
            // A command without a value means "on". sendCommandStatus applies the same default, so
            // the two must change together.
            const bool on = command.on.value_or(true);
            onMain([on](HostEngine& e) { e.applyKeepAwakeCommand(on); });
            delay = mediaCommandDelay;
            break;
        }
        case Action::playPause:
        case Action::next:
        case Action::previous:
            if (!dryRun) {
                // These numbers are what MediaKeys::press receives: play/pause is 0, next is 1 and
                // previous is 2.
                const int key = command.action == Action::playPause ? 0 : command.action == Action::next ? 1 : 2;
                onMain([key](HostEngine& e) { e.parts_.get<MediaKeys>().press(key); });
            }
            delay = mediaCommandDelay;
            break;
        case Action::showSpace:
            if (command.space) parts_.get<SpacesReports>().showByCommand(*command.space);
            break;
        case Action::setClipboard:
            if (command.text) parts_.get<ClipboardSync>().setText(*command.text);
            break;
        case Action::wakeDisplay:
            if (!dryRun) parts_.get<InputHandler>().declareUserActivity(0);
            break;
    }
    std::weak_ptr<HostEngine> weak = weak_from_this();
    std::weak_ptr<HostSession> weakSession = session;
    // The timer holds only weak pointers, so a pending status keeps neither the engine nor a
    // closed session alive.
    queue_->after(seconds(delay), [weak, weakSession, command] {
        if (auto engine = weak.lock()) engine->sendCommandStatus(command, weakSession);
    });
}

void HostEngine::sendCommandStatus(const MacCommand& command, const std::weak_ptr<HostSession>& session) {
    std::weak_ptr<HostEngine> weak = weak_from_this();
    // Clipboard contents are asked for only when the command was getClipboard; the other actions
    // answer without them.
    buildStatus(command.icons == true, std::nullopt, command.action == MacCommand::Action::getClipboard,
                [weak, session, command](MacStatus status) {
                    auto engine = weak.lock();
                    auto target = session.lock();
                    if (!engine || !target) return;
                    // The setting may not have caught up with the command yet.
                    if (command.action == MacCommand::Action::keepAwake) status.keepAwake = command.on.value_or(true);
                    // Nor the desktop with the move, which takes a moment.
                    if (command.action == MacCommand::Action::showSpace && command.space && status.spaces) {
                        // The requested space is shown as current only if the status lists it.
                        // With spaces 3 and 5 and 3 current, a command for 5 reports 5, while one
                        // for 9 leaves 3.
                        const auto& spaces = status.spaces->spaces;
                        if (std::any_of(spaces.begin(), spaces.end(),
                                        [&](const MacSpace& space) { return space.id == *command.space; })) {
                            status.spaces->current = *command.space;
                        }
                    }
                    target->channel->sendOnQueue(MessageType::status, VelJSON::encode(status));
                    // The closure owns the channel itself, so the close still happens if the
                    // session is gone by then.
                    engine->queue_->after(seconds(closeAfterStatus),
                                          [channel = target->channel] { channel->close("Done"); });
                });
}

// The engine is checked but not held while the completion runs, so a completion that uses the
// engine must lock its own weak pointer, as sendCommandStatus does.
void HostEngine::buildStatus(bool icons, std::optional<std::int64_t> picture, bool includeClipboard,
                             std::function<void(MacStatus)> completion) {
    std::weak_ptr<HostEngine> weak = weak_from_this();
    parts_.get<StatusBuilder>().build(icons, picture, includeClipboard, [weak, completion = std::move(completion)](MacStatus status) {
        if (weak.lock()) completion(std::move(status));
    });
}

void HostEngine::applyKeepAwakeCommand(bool on) { set(settings::keepAwake, on); }

}  // namespace vel
