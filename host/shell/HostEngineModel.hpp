#pragma once

#include "host/engine/HostEngine.hpp"
#include "host/model/EngineModel.hpp"

#include <memory>
#include <vector>

namespace vel {

// The engine model of a running host: follows every published value of the
// engine and forwards the setters and operations to it. Main thread only,
// where the engine publishes; lives no longer than the application.
class HostEngineModel final : public EngineModel {
public:
    explicit HostEngineModel(std::shared_ptr<HostEngine> engine);

    HostEngine& engine() { return *engine_; }

    void setRelayAddress(std::string value) override { engine_->set(settings::relayAddress, std::move(value)); }
    void setRemoteAccess(bool value) override { engine_->set(settings::remoteAccess, value); }
    void setShareAudio(bool value) override { engine_->set(settings::shareAudio, value); }
    void setShareClipboard(bool value) override { engine_->set(settings::shareClipboard, value); }
    void setLockScreenOnPhone(bool value) override { engine_->set(settings::lockScreenOnPhone, value); }
    void setCoverScreen(bool value) override { engine_->set(settings::coverScreen, value); }
    void setKeepAwake(bool value) override { engine_->set(settings::keepAwake, value); }
    void setReachAnywhere(bool value) override { engine_->set(settings::reachAnywhere, value); }
    void setShowInMenuBar(bool value) override { engine_->set(settings::showInMenuBar, value); }
    std::string windowFrame() const override { return engine_->state.get().windowFrame; }
    void setWindowFrame(std::string frame) override { engine_->set(settings::windowFrame, std::move(frame)); }

    void respondToPairing(const std::string& requestID, bool approve) override;
    void disconnect() override { engine_->disconnect(); }
    void removeDevice(const std::string& deviceID) override;
    void refreshPermissions() override { engine_->refreshPermissions(); }
    void setAvailableUpdate(std::optional<std::string> version) override {
        engine_->publish([&](EngineState& shown) { shown.availableUpdate = std::move(version); });
    }

private:
    void read();

    std::shared_ptr<HostEngine> engine_;
    // The engine's requests with their answers, found again by id.
    std::vector<PairingRequest> requests_;
    Published<EngineState>::Subscription subscription_;
};

}  // namespace vel
