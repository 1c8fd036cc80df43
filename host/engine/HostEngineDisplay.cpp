// The display server under the engine: every X-facing part follows it when
// it goes, when it comes back and when its displays change.

#include "host/engine/HostEngine.hpp"

#include "host/engine/clipboard/ClipboardSync.hpp"
#include "host/engine/cursor/CursorShapeReports.hpp"
#include "host/engine/keyboard/KeyboardLayoutReports.hpp"
#include "host/engine/session/PhoneSession.hpp"
#include "host/engine/spaces/SpacesReports.hpp"
#include "host/engine/streaming/StreamingSession.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "platform/keyboard/InputSources.hpp"

namespace vel {

void HostEngine::followDisplaySession() {
    VEL_ON_QUEUE(*queue_);
    std::weak_ptr<HostEngine> weak = weak_from_this();
    displayWatch_ = services_.displaySession->subscribe([weak, queue = queue_](const DisplayFacts& facts) {
        queue->async([weak, facts] {
            if (auto engine = weak.lock()) engine->displayFactsChanged(facts);
        });
    });
    // What changed between construction and now.
    displayFactsChanged(services_.displaySession->facts());
}

void HostEngine::displayFactsChanged(const DisplayFacts& facts) {
    VEL_ON_QUEUE(*queue_);
    const auto previous = std::exchange(displayFacts_, facts);
    if (!facts.connected) {
        if (previous.connected) displayLost();
        return;
    }
    if (facts.connection != displayPartsMadeFor_) {
        displayPartsMadeFor_ = facts.connection;
        displayBack();
    } else if (facts.displays != previous.displays) {
        displaysMoved();
    }
}

void HostEngine::displayLost() {
    // Each part ends its own watch; what the user and a streaming phone are
    // told follows the permissions as they are now. The picture's capture
    // stops by itself and says so to the phone.
    onMain([](HostEngine& m) { m.refreshPermissions(); });
}

void HostEngine::displayBack() {
    injector_->reconnect();
    services_.clipboard->reconnect();
    frontApp_->reconnect();
    parts_.get<SpacesReports>().reconnect();
    // The keyboard's sources and the permissions live on the main queue;
    // the phone hears of the new server once they are current.
    onMain([](HostEngine& m) {
        m.services_.inputSources->reconnect();
        m.refreshPermissions();
        m.enqueue([](HostEngine& e) { e.resumeOnNewDisplay(); });
    });
}

void HostEngine::resumeOnNewDisplay() {
    const auto facts = facts_.now();
    if (!facts.streamingWithRequest()) return;
    const auto& info = *facts.request;
    tellHostInfo();
    auto& clipboard = parts_.get<ClipboardSync>();
    if (facts.settings.shareClipboard && info.clipboard) {
        clipboard.start();
    } else {
        clipboard.stop();
    }
    parts_.get<StreamingSession>().resume(info);
    // The pointer's picture and the keyboard's layout, read from the new server.
    onMain([](HostEngine& m) {
        m.parts_.get<CursorShapeReports>().start();
        m.parts_.get<KeyboardLayoutReports>().start();
    });
}

void HostEngine::displaysMoved() {
    const auto facts = facts_.now();
    if (!facts.streamingWithRequest()) return;
    parts_.get<StreamingSession>().followDisplays(*facts.request);
    tellHostInfo();
}

}  // namespace vel
