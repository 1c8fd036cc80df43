// What each phone message does, the one streaming session, and how sessions end.

#include "host/engine/HostEngine.hpp"

#include "host/engine/apps/AppRequests.hpp"
#include "host/engine/clipboard/ClipboardSync.hpp"
#include "host/engine/cover/ScreenCover.hpp"
#include "host/engine/displays/DisplayShaping.hpp"
#include "host/engine/files/FileReceiver.hpp"
#include "host/engine/input/InputHandler.hpp"
#include "host/engine/keyboard/InputSourceSelection.hpp"
#include "host/engine/lock/MacNotices.hpp"
#include "host/engine/lock/ScreenLockReports.hpp"
#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "host/engine/power/LidWatch.hpp"
#include "host/engine/spaces/SpacesReports.hpp"
#include "host/engine/status/StatusReplies.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/mac/StatusRequest.hpp"
#include "kit/protocol/messages/ByeInfo.hpp"
#include "kit/protocol/pairing/DeviceName.hpp"

namespace vel {

namespace {

constexpr double silenceLimit = 20;

}  // namespace

void HostEngine::handleMessage(MessageType type, Bytes payload, HostSession& session) {
    VEL_ON_QUEUE(*queue_);
    // A pairing channel carries nothing for the host to act on.
    if (session.channel->mode() != HandshakeMode::session) return;
    // A quitting host still hears a goodbye, and nothing else.
    if (quitting_ && type != MessageType::bye) return;
    session.lastHeard = uptime();
    const bool fromStreaming = streaming_ && streaming_.get() == &session;

    switch (type) {
        case MessageType::clientHello: handleClientHello(session, payload); return;
        case MessageType::ping:
            if (session.canReply()) session.channel->sendOnQueue(MessageType::pong, payload);
            return;
        case MessageType::bye: handleBye(session, payload); return;
        case MessageType::settings: handleSettings(session, payload); return;
        case MessageType::input:
            if (!fromStreaming) {
                logLimited("input ignored", "input ignored: not from the active session");
                return;
            }
            handleInput(session, payload);
            return;
        default: break;
    }
    if (!fromStreaming) return;
    switch (type) {
        case MessageType::requestKeyframe: media_->requestKeyframe(); return;
        case MessageType::clipboard: clipboard_->writeFromPhone(payload); return;
        case MessageType::fileOffer:
        case MessageType::fileChunk:
        case MessageType::fileEnd: files_->handle(type, payload, session); return;
        case MessageType::selectInputSource: inputSources_->select(payload); return;
        case MessageType::appList:
        case MessageType::appIcons:
        case MessageType::openApp:
        case MessageType::displayPreviews: apps_->handle(type, payload, session); return;
        case MessageType::copy: clipboard_->copySelection(session); return;
        case MessageType::showSpace: spaces_->show(payload); return;
        case MessageType::status: handleStatusRequest(session, payload); return;
        default: return;  // what only the host sends
    }
}

void HostEngine::handleClientHello(HostSession& session, const Bytes& payload) {
    auto info = VelJSON::tryDecode<ClientInfo>(payload);
    if (!info) return;
    info->deviceName = shortenedDeviceName(info->deviceName);
    switch (info->purpose.value_or(SessionPurpose::stream)) {
        case SessionPurpose::lock: lockRequested(session, *info); return;
        case SessionPurpose::command:
            runWidgetCommand(info->command.value_or(MacCommand{}), session.shared_from_this(), *info);
            return;
        case SessionPurpose::stream: startStreaming(session.shared_from_this(), *info); return;
    }
}

void HostEngine::handleSettings(HostSession& session, const Bytes& payload) {
    auto info = VelJSON::tryDecode<ClientInfo>(payload);
    if (!info || streaming_.get() != &session) return;
    info->deviceName = shortenedDeviceName(info->deviceName);
    auto previous = std::move(session.info);
    session.info = *info;
    applySettings(*info, previous);
    cover_->pointerChanged(info->localPointer == true);
}

void HostEngine::handleInput(HostSession& session, const Bytes& payload) { input_->handle(session, payload); }

void HostEngine::handleBye(HostSession& session, const Bytes& payload) {
    const auto bye = VelJSON::tryDecode<ByeInfo>(payload);
    if (bye && bye->reason == ByeInfo::ended) {
        session.endedOnPurpose = true;
    } else {
        session.leftApp = true;
    }
    session.channel->close("bye");
}

void HostEngine::handleStatusRequest(HostSession& session, const Bytes& payload) {
    // A phone asking faster than it reads gets no more answers to hold.
    if (!session.canReply()) return;
    const auto request = VelJSON::tryDecode<StatusRequest>(payload);
    if (!request) return;
    logLimited("status for the widgets",
               std::string("status for the widgets") + (request->picture ? ", with a picture" : ""));
    if (!session.statusReplies) {
        std::weak_ptr<HostEngine> weak = weak_from_this();
        std::weak_ptr<HostSession> weakSession = session.shared_from_this();
        StatusReplies::Hooks hooks;
        hooks.build = [weak](const StatusReplies::Ask& ask, std::function<void(MacStatus)> done) {
            if (auto engine = weak.lock()) engine->buildStatus(ask.icons, ask.picture, false, std::move(done));
        };
        hooks.canSend = [weakSession] {
            const auto target = weakSession.lock();
            return target && target->canReply();
        };
        hooks.send = [weakSession](const Bytes& payload) {
            if (auto target = weakSession.lock()) target->channel->sendOnQueue(MessageType::status, payload);
        };
        session.statusReplies = StatusReplies::make(queue_, std::move(hooks));
    }
    session.statusReplies->request({request->icons == true, request->picture});
}

void HostEngine::checkSilence() {
    if (!streaming_) return;
    if (uptime() - streaming_->lastHeard <= silenceLimit) return;
    const auto name = streaming_->info ? streaming_->info->deviceName : std::string("iPhone");
    log(Log::escaped(name) + " stopped answering");
    streaming_->channel->close("the iPhone stopped answering");
}

void HostEngine::sessionClosed(HostSession& session, const ErrorPtr& error) {
    VEL_ON_QUEUE(*queue_);
    sessions_.erase(session.id);
    session.helloTimer.cancel();
    session.handshakeTimer.cancel();
    // A phone that gives up takes its request off the user's screen, and
    // its place among the waiting ones.
    if (session.pairingRequestID) {
        forgetPairingRequest(*session.pairingRequestID);
        removePendingPairing(*session.pairingRequestID);
        session.pairingRequestID.reset();
    }
    if (streaming_.get() != &session) {
        files_->discard(session);
        return;
    }
    const auto& hello = session.channel->peerHello();
    std::string line = "session with " + (hello ? Log::escaped(session.peerName) : std::string("?")) + " ended";
    if (session.endedOnPurpose) line += " on purpose";
    if (error) line += ": " + Log::escaped(error->description());
    // The end is told once the session's unfinished files are gone.
    files_->discard(session, [this, line] { log(line); });
    endStreaming(session.endedOnPurpose, session.leftApp);
}

void HostEngine::endStreaming(bool onPurpose, bool leftApp) {
    streaming_.reset();
    lidWatch_->set(false);
    apps_->cancelPreviewTask();
    spaces_->stop();
    lockWatch_->sessionEnded();
    notices_->clear();
    onMain([](HostEngine& e) { e.stopSessionWatchers(); });
    // Nothing the phone held may stay down.
    injector_->post(InputEvent(InputEvent::ReleaseAll{}));
    clipboard_->stop();
    // The pointer, the lock screen, the display's hold, the video, the sound
    // and the source.
    media_->stop();
    cover_->sessionEnded(onPurpose, leftApp);
    displayShaping_->scheduleRestore(onPurpose ? 0 : leftApp ? 10 : 60);
    onMain([](HostEngine& e) { e.activeSession.set(std::nullopt); });
}

void HostEngine::disconnect() {
    enqueue([](HostEngine& e) {
        if (!e.streaming_) return;
        e.streaming_->endedOnPurpose = true;
        e.streaming_->channel->close("Disconnected from the computer");
    });
}

void HostEngine::removeDevice(const PairedDevice& device) {
    enqueue([device](HostEngine& e) { e.removeDeviceOnQueue(device); });
}

void HostEngine::removeDeviceOnQueue(const PairedDevice& device) {
    // A failed removal is published all the same: the list then still
    // shows the phone, so the user sees that it stays paired.
    pairings_->remove(device.deviceID, nullptr);
    for (const auto& [id, session] : sessions_) {
        const auto& hello = session->channel->peerHello();
        if (hello && hello->id == device.deviceID) session->channel->close("This iPhone was removed on the computer");
    }
}

}  // namespace vel
