#pragma once

#include "host/model/EngineModel.hpp"

namespace vel {

// An engine model without an engine: it shows the snapshot it is given, and
// its setters change that snapshot as the engine would publish them. The
// popover's snapshots draw from it, so they never start anything. Main
// thread only.
class DetachedEngineModel : public EngineModel {
public:
    explicit DetachedEngineModel(EngineSnapshot initial = {}) { publish(std::move(initial)); }

    // Replaces the whole snapshot, as the engine would by publishing.
    void show(EngineSnapshot snapshot) { publish(std::move(snapshot)); }

    void setRelayAddress(std::string value) override;
    void setRemoteAccess(bool value) override { change(&EngineSnapshot::remoteAccess, value); }
    void setShareAudio(bool value) override { change(&EngineSnapshot::shareAudio, value); }
    void setShareClipboard(bool value) override { change(&EngineSnapshot::shareClipboard, value); }
    void setLockScreenOnPhone(bool value) override { change(&EngineSnapshot::lockScreenOnPhone, value); }
    void setCoverScreen(bool value) override { change(&EngineSnapshot::coverScreen, value); }
    void setKeepAwake(bool value) override { change(&EngineSnapshot::keepAwake, value); }
    void setReachAnywhere(bool value) override { change(&EngineSnapshot::reachAnywhere, value); }
    void setShowInMenuBar(bool value) override { change(&EngineSnapshot::showInMenuBar, value); }
    std::string windowFrame() const override { return windowFrame_; }
    void setWindowFrame(std::string frame) override { windowFrame_ = std::move(frame); }

    void respondToPairing(const std::string&, bool) override {}
    void disconnect() override {}
    void removeDevice(const std::string&) override {}
    void refreshPermissions() override {}
    void setAvailableUpdate(std::optional<std::string> version) override {
        change(&EngineSnapshot::availableUpdate, std::move(version));
    }

private:
    std::string windowFrame_;

    template <typename T>
    void change(T EngineSnapshot::*field, T value) {
        auto snapshot = state();
        snapshot.*field = std::move(value);
        publish(std::move(snapshot));
    }
};

}  // namespace vel
