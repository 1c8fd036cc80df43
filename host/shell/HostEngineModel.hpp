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

    void setRelayAddress(std::string value) override { engine_->setRelayAddress(std::move(value)); }
    void setRemoteAccess(bool value) override { engine_->setRemoteAccess(value); }
    void setShareAudio(bool value) override { engine_->setShareAudio(value); }
    void setShareClipboard(bool value) override { engine_->setShareClipboard(value); }
    void setLockScreenOnPhone(bool value) override { engine_->setLockScreenOnPhone(value); }
    void setCoverScreen(bool value) override { engine_->setCoverScreen(value); }
    void setKeepAwake(bool value) override { engine_->setKeepAwake(value); }
    void setReachAnywhere(bool value) override { engine_->setReachAnywhere(value); }
    void setShowInMenuBar(bool value) override { engine_->setShowInMenuBar(value); }
    std::string windowFrame() const override { return engine_->windowFrame.get(); }
    void setWindowFrame(std::string frame) override { engine_->setWindowFrame(std::move(frame)); }

    void respondToPairing(const std::string& requestID, bool approve) override;
    void disconnect() override { engine_->disconnect(); }
    void removeDevice(const std::string& deviceID) override;
    void refreshPermissions() override { engine_->refreshPermissions(); }
    void setAvailableUpdate(std::optional<std::string> version) override {
        engine_->availableUpdate.set(std::move(version));
    }

private:
    void read();

    std::shared_ptr<HostEngine> engine_;
    // The engine's requests with their answers, found again by id.
    std::vector<PairingRequest> requests_;
    std::vector<std::function<void()>> subscriptions_;
};

}  // namespace vel
