// The three roads of a phone's clientHello, and the settings of the
// streaming session.

#include "host/engine/HostEngine.hpp"
#include "host/engine/lock/AccessibilityNotifications.hpp"

#include "host/engine/apps/AppRequests.hpp"
#include "host/engine/clipboard/ClipboardSync.hpp"
#include "host/engine/cover/ScreenCover.hpp"
#include "host/engine/cursor/CursorShapeReports.hpp"
#include "host/engine/displays/DisplayList.hpp"
#include "host/engine/displays/DisplayShaping.hpp"
#include "host/engine/input/InputHandler.hpp"
#include "host/engine/input/PointerPlacement.hpp"
#include "host/engine/keyboard/KeyboardLayoutReports.hpp"
#include "host/engine/lock/ScreenLockReports.hpp"
#include "host/engine/lock/MacNotices.hpp"
#include "host/engine/lock/PromptWatch.hpp"
#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "host/engine/power/LidWatch.hpp"
#include "host/engine/spaces/SpacesReports.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"

namespace vel {

namespace {

constexpr double wakeIntervalAtStart = 5;

std::string pathName(PathKind path) { return std::string(rawValue(path)); }

}  // namespace

void HostEngine::lockRequested(HostSession& session, const ClientInfo& info) {
    log("lock requested by " + Log::escaped(info.deviceName) + " via " + pathName(session.path()));
    std::weak_ptr<HostSession> weak = session.shared_from_this();
    // The phone hears "Locked" only once the session reported the lock.
    lockMac([weak](bool locked) {
        if (auto target = weak.lock()) target->channel->close(locked ? "Locked" : "Couldn't lock this computer");
    });
}

void HostEngine::startStreaming(const std::shared_ptr<HostSession>& session, const ClientInfo& info) {
    VEL_ON_QUEUE(*queue_);
    if (streaming_ && streaming_ != session) {
        // The old phone's session ends through its own close, which then no
        // longer finds it streaming.
        injector_->post(InputEvent(InputEvent::ReleaseAll{}));
        streaming_->channel->close(info.deviceName + " connected to this computer");
    }
    streaming_ = session;
    session->info = info;
    // A display server that went away is tried now, not at its next turn.
    if (!displayFacts_.connected) services_.displaySession->reachNow();
    cover_->sessionStarted(info.localPointer == true);
    // A LAN phone knows better whether it came through the home network.
    const auto shownPath = session->path() == PathKind::lan ? info.path : session->path();
    log("session started with " + Log::escaped(info.deviceName) + " via " + pathName(shownPath));

    // The video, the sound and the display's hold follow this phone now.
    media_->start(session);
    const bool reshaped = displayShaping_->apply(info);
    sendHostInfo(*session);
    // Asked of the back ends now, never remembered: a display that came
    // (or went) since the last look shows in what the user sees.
    onMain([](HostEngine& m) { m.refreshPermissions(); });
    if (!config_.headless && !config_.dryRunInput && !services_.accessibilityGranted() &&
        services_.accessibilityNotifications) {
        onMain([name = info.deviceName](HostEngine& m) { m.services_.accessibilityNotifications->post(name); });
    }
    sendFrontApp(frontApp_->current().value_or(FrontAppInfo{}), session.get());
    spaces_->start(*session);
    applyClipboardSetting(info);
    pointerPlacement_->place(media_->displayToShare(info), std::nullopt);
    notices_->clear();
    if (lockWatch_->screenLocked() || machine_->mainDisplayAsleep()) declareUserActivity(wakeIntervalAtStart);
    startMedia(info, reshaped, 0);
    lockWatch_->sessionStarted();
    media_->startPointer();
    onMain([](HostEngine& e) {
        e.startSessionWatchers();
        e.onMain([](HostEngine& again) { again.promptWatch_->set(true); });
    });
    lidWatch_->set(true);
    publishSessionSummary();
    if (const auto& hello = session->channel->peerHello()) {
        // The store notes when the phone was last seen on its own queue,
        // so nothing here waits for the disk.
        pairings_->recordSeen(hello->id, info.deviceName, nullptr);
    }
}

void HostEngine::startMedia(const ClientInfo& info, bool restart, int attempt) {
    media_->startMedia(info, restart, attempt);
}

void HostEngine::declareUserActivity(double minInterval) { input_->declareUserActivity(minInterval); }

void HostEngine::sendMacNotice() { notices_->send(); }

bool HostEngine::streamingWithInfo() const { return streaming_ && streaming_->info; }

void HostEngine::wakeDisplay() {
    declareUserActivity(0);
    // A pointer nudge there and back lights the display and leaves the
    // pointer where it was.
    injector_->post(InputEvent(InputEvent::MoveBy{1, 0}));
    injector_->post(InputEvent(InputEvent::MoveBy{-1, 0}));
}

void HostEngine::startSessionWatchers() {
    cursorShapes_->start();
    layoutReports_->start();
}

void HostEngine::stopSessionWatchers() {
    cursorShapes_->stop();
    promptWatch_->set(false);
}

void HostEngine::sendCursorShape(CursorShape shape) {
    enqueue([shape = std::move(shape)](HostEngine& e) {
        if (e.streaming_) e.streaming_->channel->sendOnQueue(MessageType::cursorShape, shape.encoded());
    });
}

void HostEngine::sendKeyboardLayout(const MacKeyboardInfo& layout) {
    enqueue([json = VelJSON::encode(layout)](HostEngine& e) {
        if (e.streaming_) e.streaming_->channel->sendOnQueue(MessageType::keyboardLayout, json);
    });
}

void HostEngine::applyClipboardSetting(const ClientInfo& info) {
    if (engineSettings_.shareClipboard && info.clipboard) {
        clipboard_->start();
    } else {
        clipboard_->stop();
    }
}

void HostEngine::applySettings(const ClientInfo& info, const std::optional<ClientInfo>& previous) {
    // Media not running yet: the stored info is what it starts with.
    if (!media_->isRunning()) return;

    bool reshaped = false;
    if (!previous || previous->largerText != info.largerText || previous->displayID != info.displayID ||
        previous->phoneShape != info.phoneShape) {
        reshaped = displayShaping_->apply(info);
    } else if (info.phoneShape == true && previous->phoneShape == true &&
               (previous->viewportWidth != info.viewportWidth || previous->viewportHeight != info.viewportHeight)) {
        displayShaping_->viewportChanged();
    }

    const auto shared = media_->displayToShare(info);
    const auto current = media_->displayID();
    if (shared != current || reshaped) {
        if (shared != current) {
            logLimited("switching to display",
                       "switching to display " + (info.displayID ? std::to_string(*info.displayID) : std::string("main")));
            pointerPlacement_->place(shared, current);
        }
        startMedia(info, reshaped, 0);
        if (streaming_) sendHostInfo(*streaming_);
        spaces_->report();
        return;
    }

    if (!previous || previous->viewportWidth != info.viewportWidth ||
        previous->viewportHeight != info.viewportHeight || previous->quality != info.quality ||
        previous->lowPower != info.lowPower || previous->frameRate != info.frameRate ||
        previous->localPointer != info.localPointer || previous->zoom != info.zoom) {
        media_->reconfigureMedia(info);
    }
    media_->setBitrate(info);
    applyClipboardSetting(info);
}

void HostEngine::sendFrontApp(const FrontAppInfo& app, HostSession* target) {
    if (!target) target = streaming_.get();
    if (!target) return;
    if (target->info && target->info->purpose == SessionPurpose::lock) return;
    target->channel->sendOnQueue(MessageType::frontApp, VelJSON::encode(app));
}

void HostEngine::publishSessionSummary() {
    if (!streaming_) return;
    SessionSummary summary;
    const auto& hello = streaming_->channel->peerHello();
    summary.deviceName = streaming_->info ? streaming_->info->deviceName : hello ? streaming_->peerName : "iPhone";
    summary.path =
        streaming_->path() == PathKind::lan && streaming_->info ? streaming_->info->path : streaming_->path();
    summary.streamSize = media_->encoderSize();
    onMain([summary](HostEngine& e) { e.activeSession.set(summary); });
}

}  // namespace vel
