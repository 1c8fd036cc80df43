// The three roads of a phone's clientHello, and the settings of the
// streaming session.

#include "host/engine/HostEngine.hpp"

#include "kit/base/Log.hpp"

#include <chrono>

namespace vel {

namespace {

constexpr double reshapeDelay = 1.5;
constexpr double wakeIntervalAtStart = 5;

std::string pathName(PathKind path) { return std::string(rawValue(path)); }

}  // namespace

void HostEngine::lockRequested(HostSession& session, const ClientInfo& info) {
    log("lock requested by " + Log::escaped(info.deviceName) + " via " + pathName(session.path));
    lockMac();
    session.channel->close("Locked");
}

void HostEngine::startStreaming(const std::shared_ptr<HostSession>& session, const ClientInfo& info) {
    if (streaming_ && streaming_ != session) {
        // The old phone's session ends through its own close, which then no
        // longer finds it streaming.
        injector_->post(InputEvent(InputEvent::ReleaseAll{}));
        streaming_->channel->close(info.deviceName + " connected to this Mac");
    }
    streaming_ = session;
    session->info = info;
    wakingUp_ = false;
    coverSessionStarted(info.localPointer == true);
    // A LAN phone knows better whether it came through the home network.
    const auto shownPath = session->path == PathKind::lan ? info.path : session->path;
    log("session started with " + Log::escaped(info.deviceName) + " via " + pathName(shownPath));

    displayAssertion_->set(true);
    const bool reshaped = applyDisplayShape(info);
    sendHostInfo(*session);
    if (!config_.headless && !config_.dryRunInput &&
        !(services_.accessibilityGranted && services_.accessibilityGranted())) {
        postAccessibilityNotification(info.deviceName);
    }
    sendFrontApp(frontmostAppInfo(), session.get());
    startSpacesReports(*session);
    if (engineSettings_.shareClipboard && info.clipboard) {
        startClipboardSync();
    } else {
        stopClipboardSync();
    }
    dropAudioEncoder();
    placePointerOnSharedDisplay(info);
    if (screenLocked() || mainDisplayAsleep()) declareUserActivity(wakeIntervalAtStart);
    startMedia(info, reshaped, 0);
    lockWatchSessionStarted();
    startCursorTimer();
    onMain([](HostEngine& e) {
        e.startSessionWatchers();
        e.onMain([](HostEngine& again) { again.setPromptWatch(true); });
    });
    setLidWatch(true);
    publishSessionSummary();
    if (const auto& hello = session->channel->peerHello()) {
        // Saving the record syncs it to disk, which takes a while: it runs
        // as the engine's next task, once the phone's hostInfo is on its way.
        std::weak_ptr<HostEngine> weak = weak_from_this();
        queue_->async([weak, deviceID = hello->id, name = info.deviceName] {
            if (auto engine = weak.lock()) engine->recordSeen(deviceID, name);
        });
    }
}

void HostEngine::recordSeen(const std::string& deviceID, const std::string& name) {
    auto devices = store_->pairedDevices();
    const auto found =
        std::find_if(devices.begin(), devices.end(), [&](const PairedDevice& d) { return d.deviceID == deviceID; });
    if (found == devices.end()) return;  // removed meanwhile: the session goes on all the same
    auto device = *found;
    device.lastSeen = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    device.deviceName = name;
    try {
        store_->upsert(device);
        publishPairedDevices(store_->pairedDevices());
    } catch (const Error&) {
        // The store has said why; the session does not depend on it.
    }
}

void HostEngine::applySettings(const ClientInfo& info, const std::optional<ClientInfo>& previous) {
    // Media not running yet: the stored info is what it starts with.
    if (!mediaRunning_) return;

    bool reshaped = false;
    if (!previous || previous->largerText != info.largerText || previous->displayID != info.displayID ||
        previous->phoneShape != info.phoneShape) {
        reshaped = applyDisplayShape(info);
    } else if (info.phoneShape == true && previous->phoneShape == true &&
               (previous->viewportWidth != info.viewportWidth || previous->viewportHeight != info.viewportHeight)) {
        // A phone being turned sends several sizes; the display follows once it settles.
        reshapeTimer_.cancel();
        std::weak_ptr<HostEngine> weak = weak_from_this();
        reshapeTimer_ = queue_->after(seconds(reshapeDelay), [weak] {
            if (auto engine = weak.lock()) engine->reshapeDisplay();
        });
    }

    const auto shared = displayToShare(info);
    const auto current = mediaDisplayID();
    if (shared != current || reshaped) {
        if (shared != current) {
            log("switching to display " + (info.displayID ? std::to_string(*info.displayID) : std::string("main")));
            placePointerOnDisplay(shared, current);
        }
        startMedia(info, reshaped, 0);
        if (streaming_) sendHostInfo(*streaming_);
        reportSpaces();
        return;
    }

    if (!previous || previous->viewportWidth != info.viewportWidth ||
        previous->viewportHeight != info.viewportHeight || previous->quality != info.quality ||
        previous->lowPower != info.lowPower || previous->frameRate != info.frameRate ||
        previous->localPointer != info.localPointer || previous->zoom != info.zoom) {
        reconfigureMedia(info);
    }
    setBitrate(info);
    if (engineSettings_.shareClipboard && info.clipboard) {
        startClipboardSync();
    } else {
        stopClipboardSync();
    }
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
    summary.deviceName = streaming_->info ? streaming_->info->deviceName : hello ? hello->name : "iPhone";
    summary.path = streaming_->path == PathKind::lan && streaming_->info ? streaming_->info->path : streaming_->path;
    summary.streamSize = encoderSize_;
    onMain([summary](HostEngine& e) { e.activeSession.set(summary); });
}

}  // namespace vel
