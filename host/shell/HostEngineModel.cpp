#include "host/shell/HostEngineModel.hpp"

#include "host/model/MenuTexts.hpp"

#include <algorithm>

namespace vel {

namespace {

// Keeps a subscription of any published type alive in a type-free list.
template <typename T>
std::function<void()> follow(Published<T>& value, std::function<void()> changed) {
    auto subscription = std::make_shared<typename Published<T>::Subscription>(
        value.subscribe([changed = std::move(changed)](const T&) { changed(); }));
    return [subscription] {};
}

}  // namespace

HostEngineModel::HostEngineModel(std::shared_ptr<HostEngine> engine) : engine_(std::move(engine)) {
    auto& e = *engine_;
    const auto changed = [this] { read(); };
    subscriptions_ = {
        follow(e.lanStatus, changed),        follow(e.activeSession, changed),
        follow(e.pendingPairings, changed),  follow(e.pairedDevices, changed),
        follow(e.screenRecordingGranted, changed), follow(e.accessibilityGranted, changed),
        follow(e.lastError, changed),        follow(e.relayAddress, changed),
        follow(e.remoteAccess, changed),     follow(e.shareAudio, changed),
        follow(e.shareClipboard, changed),   follow(e.lockScreenOnPhone, changed),
        follow(e.coverScreen, changed),      follow(e.screenCovered, changed),
        follow(e.localInputAt, changed),     follow(e.keepAwake, changed),
        follow(e.reachAnywhere, changed),    follow(e.portStatus, changed),
        follow(e.cloudStatus, changed),      follow(e.availableUpdate, changed),
        follow(e.inputSummary, changed),     follow(e.lastReceivedFile, changed),
        follow(e.relayStatus, changed),      follow(e.showInMenuBar, changed),
        follow(e.showInDock, changed),
    };
    read();
}

void HostEngineModel::read() {
    auto& e = *engine_;
    EngineSnapshot s;
    s.hostName = e.identity().hostName;
    s.lanStatus = e.lanStatus.get();
    s.relayStatus = e.relayStatus.get();
    s.activeSession = e.activeSession.get();
    requests_ = e.pendingPairings.get();
    for (const auto& request : requests_) s.pendingPairings.push_back({request.id, request.deviceName, request.code});
    s.pairedDevices = e.pairedDevices.get();
    s.screenRecordingGranted = e.screenRecordingGranted.get();
    s.accessibilityGranted = e.accessibilityGranted.get();
    s.lastError = e.lastError.get();
    s.relayAddress = e.relayAddress.get();
    s.effectiveRelayAddress = MenuTexts::effectiveRelayAddress(s.relayAddress);
    s.remoteAccess = e.remoteAccess.get();
    s.shareAudio = e.shareAudio.get();
    s.shareClipboard = e.shareClipboard.get();
    s.lockScreenOnPhone = e.lockScreenOnPhone.get();
    s.coverScreen = e.coverScreen.get();
    s.screenCovered = e.screenCovered.get();
    s.localInputAt = e.localInputAt.get();
    s.keepAwake = e.keepAwake.get();
    s.reachAnywhere = e.reachAnywhere.get();
    s.showInMenuBar = e.showInMenuBar.get();
    s.showInDock = e.showInDock.get();
    s.portStatus = e.portStatus.get();
    s.cloudStatus = e.cloudStatus.get();
    s.availableUpdate = e.availableUpdate.get();
    s.inputSummary = e.inputSummary.get();
    s.lastReceivedFile = e.lastReceivedFile.get();
    publish(std::move(s));
}

void HostEngineModel::respondToPairing(const std::string& requestID, bool approve) {
    auto request = std::find_if(requests_.begin(), requests_.end(),
                                [&](const PairingRequest& r) { return r.id == requestID; });
    if (request == requests_.end() || !request->respond) return;
    // Copied first: answering may publish a new list, which replaces ours.
    auto respond = request->respond;
    respond(approve);
}

void HostEngineModel::removeDevice(const std::string& deviceID) {
    const auto devices = engine_->pairedDevices.get();
    auto device = std::find_if(devices.begin(), devices.end(),
                               [&](const PairedDevice& d) { return d.deviceID == deviceID; });
    if (device != devices.end()) engine_->removeDevice(*device);
}

}  // namespace vel
