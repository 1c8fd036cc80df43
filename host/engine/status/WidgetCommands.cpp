/*
 * Carries out a widget's command and answers it with a status report, or locks the computer on
 * request. run() acts by the kind of command, then lets sendStatus() follow after a delay, except
 * for a real lock, where the lock's own callback triggers it. sendStatus() builds the report,
 * corrects what may lag behind the command, sends it and closes the channel a little later.
 * Callbacks hold this object and the session weakly, so an answer is dropped once either is gone.
 */
#include "host/engine/status/WidgetCommands.hpp"

#include "host/engine/clipboard/ClipboardSync.hpp"
#include "host/engine/input/InputHandler.hpp"
#include "host/engine/lock/MacLock.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "host/engine/spaces/SpacesReports.hpp"
#include "host/engine/status/MediaKeys.hpp"
#include "host/engine/status/StatusBuilder.hpp"
#include "kit/base/Log.hpp"

#include <algorithm>

namespace vel {

namespace {

// Seconds between a media key or keep-awake command and the building of its status, so that the
// report can show the effect.
constexpr double mediaCommandDelay = 0.6;
// Seconds the channel stays open after the status was handed to it.
constexpr double closeAfterStatus = 1.5;

std::string pathName(PathKind path) { return std::string(rawValue(path)); }

}  // namespace

void WidgetCommands::run(const MacCommand& command, const std::shared_ptr<HostSession>& session,
                         const ClientInfo& info) {
    session->info = info;
    Log::engine(std::string(rawValue(command.action)) + " from " + Log::escaped(info.deviceName) + "'s widget via " +
                pathName(session->path()));
    std::weak_ptr<WidgetCommands> weak = weak_from_this();
    std::weak_ptr<HostSession> weakSession = session;
    double delay = 0;
    using Action = MacCommand::Action;
    switch (command.action) {
        case Action::status:
        case Action::getClipboard: break;
        case Action::lock:
            if (!dryRun_) {
                // The status answers once the session has said whether it locked.
                parts_.lock.lock([weak, weakSession, command](bool) {
                    if (auto self = weak.lock()) self->sendStatus(command, weakSession);
                });
                // Leaves the function rather than the switch, since the timer below would send a
                // second status. A dry run locks nothing and takes that timer with no delay.
                return;
            }
            break;
        case Action::keepAwake: {
            // A command without `on` means on; sendStatus() uses the same default when it corrects
            // the report.
            link_->events().announce(events::KeepAwakeAsked{command.on.value_or(true)});
            delay = mediaCommandDelay;
            break;
        }
        case Action::playPause:
        case Action::next:
        case Action::previous:
            if (!dryRun_) {
                const int key = command.action == Action::playPause ? MediaKeys::playPause
                                : command.action == Action::next    ? MediaKeys::next
                                                                    : MediaKeys::previous;
                // The media keys belong to the main queue, so the weak reference is only resolved
                // there.
                main_->async([keys = parts_.mediaKeys, key] {
                    if (auto held = keys.lock()) held->press(key);
                });
            }
            delay = mediaCommandDelay;
            break;
        case Action::showSpace:
            // A command that names no space moves nothing but still gets its status.
            if (command.space) parts_.spaces.showByCommand(*command.space);
            break;
        case Action::setClipboard:
            if (command.text) parts_.clipboard.setText(*command.text);
            break;
        case Action::wakeDisplay:
            if (!dryRun_) parts_.input.declareUserActivity(0);
            break;
    }
    queue_->after(seconds(delay), [weak, weakSession, command] {
        if (auto self = weak.lock()) self->sendStatus(command, weakSession);
    });
}

// Icons are included only when the command explicitly asks for them, a picture never, and the
// third argument is true only for getClipboard.
void WidgetCommands::sendStatus(const MacCommand& command, const std::weak_ptr<HostSession>& session) {
    std::weak_ptr<WidgetCommands> weak = weak_from_this();
    parts_.status.build(
        command.icons == true, std::nullopt, command.action == MacCommand::Action::getClipboard,
        [weak, session, command](MacStatus status) {
            auto self = weak.lock();
            auto target = session.lock();
            if (!self || !target) return;
            // The setting may not have caught up with the command yet.
            if (command.action == MacCommand::Action::keepAwake) status.keepAwake = command.on.value_or(true);
            // Nor the desktop with the move, which takes a moment.
            if (command.action == MacCommand::Action::showSpace && command.space && status.spaces) {
                const auto& spaces = status.spaces->spaces;
                // Only a space the report lists may become the current one: asked for 7 with 3 and
                // 5 listed, the report keeps its own value.
                if (std::any_of(spaces.begin(), spaces.end(),
                                [&](const MacSpace& space) { return space.id == *command.space; })) {
                    status.spaces->current = *command.space;
                }
            }
            target->channel->sendOnQueue(MessageType::status, VelJSON::encode(status));
            // Holds the channel itself, so it is closed even if the session has gone by then.
            self->queue_->after(seconds(closeAfterStatus), [channel = target->channel] { channel->close("Done"); });
        });
}

// The session must be owned by a shared_ptr, as shared_from_this() needs one. If it ends before
// the lock reports back, there is nothing left to close.
void WidgetCommands::lock(HostSession& session, const ClientInfo& info) {
    Log::engine("lock requested by " + Log::escaped(info.deviceName) + " via " + pathName(session.path()));
    std::weak_ptr<HostSession> weak = session.shared_from_this();
    // The phone hears "Locked" only once the session reported the lock.
    parts_.lock.lock([weak](bool locked) {
        if (auto target = weak.lock()) target->channel->close(locked ? "Locked" : "Couldn't lock this computer");
    });
}

}  // namespace vel
