// What each phone message does, the one streaming session, and how sessions end.

#include "host/engine/HostEngine.hpp"
#include "host/engine/HostEngineLink.hpp"

#include "host/engine/files/FileReceiver.hpp"
#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "host/engine/pairing/PairingDesk.hpp"
#include "host/engine/session/PhoneSession.hpp"
#include "host/engine/status/WidgetCommands.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/messages/ByeInfo.hpp"
#include "kit/protocol/pairing/DeviceName.hpp"

namespace vel {

namespace {

// In seconds; a gap of exactly 20 still passes, because checkSilence compares with <=.
constexpr double silenceLimit = 20;

}  // namespace

// Hello, ping, goodbye and settings are handled here, and a hello, ping or goodbye may come from a
// session that isn't streaming. Whatever is left goes to the phone's parts, and only when the
// streaming session sent it.
void HostEngine::handleMessage(MessageType type, Bytes payload, HostSession& session) {
    VEL_ON_QUEUE(*services_.queue);
    // A pairing channel carries nothing for the host to act on.
    if (session.channel->mode() != HandshakeMode::session) return;
    // A quitting host still hears a goodbye, and nothing else.
    if (quitting_ && type != MessageType::bye) return;
    // Any message that gets this far counts as a sign of life, not just a ping, so checkSilence
    // measures from the latest one.
    session.lastHeard = services_.queue->uptime();
    // Compared by object, not by device: a second connection from the same phone is not the
    // streaming one.
    const bool fromStreaming = phone_ && phone_->phone().get() == &session;

    switch (type) {
        case MessageType::clientHello: handleClientHello(session, payload); return;
        case MessageType::ping:
            if (session.canReply()) session.channel->sendOnQueue(MessageType::pong, payload);
            return;
        case MessageType::bye: handleBye(session, payload); return;
        case MessageType::settings: handleSettings(session, payload); return;
        case MessageType::input:
            // Input from another session leaves a rate-limited log line; other types from there
            // are dropped silently below.
            if (!fromStreaming) {
                logLimited("input ignored", "input ignored: not from the active session");
                return;
            }
            break;
        default: break;
    }
    if (!fromStreaming) return;
    // What only the host sends finds no part.
    phone_->handle(type, std::move(payload));
}

void HostEngine::handleClientHello(HostSession& session, const Bytes& payload) {
    // A hello that cannot be decoded is dropped without an answer and leaves the session open.
    auto info = VelJSON::tryDecode<ClientInfo>(payload);
    if (!info) return;
    info->deviceName = shortenedDeviceName(info->deviceName);
    // A hello that names no purpose asks for streaming.
    switch (info->purpose.value_or(SessionPurpose::stream)) {
        case SessionPurpose::lock: parts_.get<WidgetCommands>().lock(session, *info); return;
        case SessionPurpose::command:
            parts_.get<WidgetCommands>().run(info->command.value_or(MacCommand{}), session.shared_from_this(), *info);
            return;
        case SessionPurpose::stream: startStreaming(session.shared_from_this(), *info); return;
    }
}

void HostEngine::handleSettings(HostSession& session, const Bytes& payload) {
    auto info = VelJSON::tryDecode<ClientInfo>(payload);
    if (!info || !phone_ || phone_->phone().get() != &session) return;
    info->deviceName = shortenedDeviceName(info->deviceName);
    // The old values are moved out before the new ones go in, so update() can compare the two
    // while the session already holds the new.
    auto previous = std::move(session.info);
    session.info = *info;
    phone_->update(previous);
}

void HostEngine::handleBye(HostSession& session, const Bytes& payload) {
    const auto bye = VelJSON::tryDecode<ByeInfo>(payload);
    // Only a readable goodbye with the reason `ended` is deliberate; an unreadable one counts as
    // having left the app. The flag has to be set before the close, since sessionClosed derives
    // the end reason from it.
    if (bye && bye->reason == ByeInfo::ended) {
        session.endedOnPurpose = true;
    } else {
        session.leftApp = true;
    }
    session.channel->close("bye");
}

void HostEngine::checkSilence() {
    const auto& streaming = this->streaming();
    if (!streaming) return;
    // Last heard at 100 s: at 120 s the session stays, at 120.5 s it is closed.
    if (services_.queue->uptime() - streaming->lastHeard <= silenceLimit) return;
    const auto name = streaming->info ? streaming->info->deviceName : std::string("iPhone");
    log(Log::escaped(name) + " stopped answering");
    // Neither end flag is set here, so a phone that just went silent ends as `lost`.
    streaming->channel->close("the iPhone stopped answering");
}

void HostEngine::sessionClosed(HostSession& session, const ErrorPtr& error) {
    VEL_ON_QUEUE(*services_.queue);
    // This gives up the map's share of the session while the code below still uses the reference,
    // so another owner must keep it alive until the method returns.
    sessions_.erase(session.id);
    session.helloTimer.cancel();
    session.handshakeTimer.cancel();
    desk_->sessionClosed(session);
    auto& files = parts_.get<FileReceiver>();
    // A session that wasn't streaming only has its files discarded: no log line, no parts to stop,
    // no published state to clear.
    if (!phone_ || phone_->phone().get() != &session) {
        files.discard(session);
        return;
    }
    const auto& hello = session.channel->peerHello();
    std::string line = "session with " + (hello ? Log::escaped(session.peerName) : std::string("?")) + " ended";
    if (session.endedOnPurpose) line += " on purpose";
    if (error) line += ": " + Log::escaped(error->description());
    // The end is told once the session's unfinished files are gone.
    files.discard(session, [this, line] { log(line); });
    // Taken out first: what the parts read while they stop sees no phone.
    auto ended = std::move(phone_);
    // Ending on purpose outranks leaving the app, should both flags be set.
    ended->stop(session.endedOnPurpose ? EndReason::onPurpose
                : session.leftApp      ? EndReason::leftApp
                                       : EndReason::lost);
    link_->publish([](EngineState& shown) { shown.activeSession.reset(); });
}

void HostEngine::disconnect() {
    enqueue([](HostEngine& e) {
        const auto& streaming = e.streaming();
        if (!streaming) return;
        // Set before closing, so that sessionClosed reports the end as on purpose.
        streaming->endedOnPurpose = true;
        streaming->channel->close("Disconnected from the computer");
    });
}

void HostEngine::removeDevice(const PairedDevice& device) {
    enqueue([device](HostEngine& e) {
        // A failed removal is published all the same: the list then still
        // shows the phone, so the user sees that it stays paired.
        e.desk_->book().remove(device.deviceID, nullptr);
        // Looks at all sessions, not just the streaming one, as a phone may hold several; one
        // without a peer hello cannot be matched and is passed over.
        for (const auto& [id, session] : e.sessions_) {
            const auto& hello = session->channel->peerHello();
            if (hello && hello->id == device.deviceID) session->channel->close("This iPhone was removed on the computer");
        }
    });
}

}  // namespace vel
