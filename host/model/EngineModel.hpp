#pragma once

#include "host/model/EngineSnapshot.hpp"
#include "kit/base/Published.hpp"

#include <string>

namespace vel {

// What the tray and the settings window know of the engine: one snapshot of
// its published state with a change signal, the setters of its settings and
// its operations. Main thread only. The windows hold a model, never the
// engine, so they can be drawn and tested without one.
class EngineModel {
public:
    virtual ~EngineModel() = default;

    // The current snapshot; `changed` carries every later one.
    EngineSnapshot state() const { return snapshot_.get(); }
    [[nodiscard]] Published<EngineSnapshot>::Subscription onChange(
        std::function<void(const EngineSnapshot&)> observer) {
        return snapshot_.subscribe(std::move(observer));
    }

    // Settings: each call stores the value and runs its effect, also when
    // the value is unchanged.
    virtual void setRelayAddress(std::string value) = 0;
    virtual void setRemoteAccess(bool value) = 0;
    virtual void setShareAudio(bool value) = 0;
    virtual void setShareClipboard(bool value) = 0;
    virtual void setLockScreenOnPhone(bool value) = 0;
    virtual void setCoverScreen(bool value) = 0;
    virtual void setKeepAwake(bool value) = 0;
    virtual void setReachAnywhere(bool value) = 0;
    virtual void setShowInMenuBar(bool value) = 0;
    // Where the settings window was last, as the window saved it; not part
    // of the snapshot, since nothing is drawn from it.
    virtual std::string windowFrame() const = 0;
    virtual void setWindowFrame(std::string frame) = 0;

    // Operations; each returns at once and the snapshot follows when the
    // engine has acted. Answering a request that has gone does nothing.
    virtual void respondToPairing(const std::string& requestID, bool approve) = 0;
    virtual void disconnect() = 0;
    virtual void removeDevice(const std::string& deviceID) = 0;
    virtual void refreshPermissions() = 0;
    virtual void setAvailableUpdate(std::optional<std::string> version) = 0;

protected:
    void publish(EngineSnapshot snapshot) { snapshot_.set(std::move(snapshot)); }

private:
    Published<EngineSnapshot> snapshot_;
};

}  // namespace vel
