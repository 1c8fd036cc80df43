/*
 * Turns the engine's published state into the snapshot that the shell's views draw, and carries
 * back the two operations that need a lookup first. The constructor subscribes and then reads
 * once; from then on each published change runs read() again. The engine's own pairing requests
 * are kept beside the plain copies in the snapshot, so that an answer given by id finds its
 * callback.
 */
#include "host/shell/HostEngineModel.hpp"

#include "host/model/MenuTexts.hpp"

#include <algorithm>

namespace vel {

HostEngineModel::HostEngineModel(std::shared_ptr<HostEngine> engine) : engine_(std::move(engine)) {
    // The value passed in is ignored: read() fetches the state itself, so the first reading and
    // later ones take one path.
    subscription_ = engine_->state.subscribe([this](const EngineState&) { read(); });
    read();
}

void HostEngineModel::read() {
    const auto e = engine_->state.get();
    EngineSnapshot s;
    s.hostName = engine_->identity().hostName;
    s.lanStatus = e.lanStatus;
    s.relayStatus = e.relayStatus;
    s.activeSession = e.activeSession;
    // Replaced before publish(), so that a listener reacting to the new snapshot can already
    // answer the requests it lists.
    requests_ = e.pendingPairings;
    for (const auto& request : requests_) s.pendingPairings.push_back({request.id, request.deviceName, request.code});
    s.pairedDevices = e.pairedDevices;
    s.screenRecordingGranted = e.screenRecordingGranted;
    s.accessibilityGranted = e.accessibilityGranted;
    s.lastError = e.lastError;
    s.relayAddress = e.relayAddress;
    s.effectiveRelayAddress = MenuTexts::effectiveRelayAddress(s.relayAddress);
    s.remoteAccess = e.remoteAccess;
    s.shareAudio = e.shareAudio;
    s.shareClipboard = e.shareClipboard;
    s.lockScreenOnPhone = e.lockScreenOnPhone;
    s.coverScreen = e.coverScreen;
    s.screenCovered = e.screenCovered;
    s.localInputAt = e.localInputAt;
    s.keepAwake = e.keepAwake;
    s.reachAnywhere = e.reachAnywhere;
    s.showInMenuBar = e.showInMenuBar;
    s.showInDock = e.showInDock;
    s.portStatus = e.portStatus;
    s.cloudStatus = e.cloudStatus;
    s.availableUpdate = e.availableUpdate;
    s.inputSummary = e.inputSummary;
    s.lastReceivedFile = e.lastReceivedFile;
    publish(std::move(s));
}

void HostEngineModel::respondToPairing(const std::string& requestID, bool approve) {
    auto request = std::find_if(requests_.begin(), requests_.end(),
                                [&](const PairingRequest& r) { return r.id == requestID; });
    // An id that is no longer pending, or a request without a callback, is ignored.
    if (request == requests_.end() || !request->respond) return;
    // Copied first: answering may publish a new list, which replaces ours.
    auto respond = request->respond;
    respond(approve);
}

void HostEngineModel::removeDevice(const std::string& deviceID) {
    // A copy of the list, so the device handed over stays valid while the engine changes its own.
    const auto devices = engine_->state.get().pairedDevices;
    auto device = std::find_if(devices.begin(), devices.end(),
                               [&](const PairedDevice& d) { return d.deviceID == deviceID; });
    if (device != devices.end()) engine_->removeDevice(*device);
}

}  // namespace vel
