#pragma once

#include "host/model/DetachedEngineModel.hpp"

#include <string>
#include <vector>

namespace vel {

// An engine model for tests: behaves like the detached one and writes each
// call of a setter or operation into `calls` ("setShareAudio(false)",
// "respond(r1,true)", "setRelayAddress( a:1 )"), so a test sees exactly what
// a window asked of the engine.
class FakeEngineModel final : public DetachedEngineModel {
public:
    using DetachedEngineModel::DetachedEngineModel;

    std::vector<std::string> calls;

    void setRelayAddress(std::string value) override {
        calls.push_back("setRelayAddress(" + value + ")");
        DetachedEngineModel::setRelayAddress(std::move(value));
    }
    void setRemoteAccess(bool v) override { record("setRemoteAccess", v), DetachedEngineModel::setRemoteAccess(v); }
    void setShareAudio(bool v) override { record("setShareAudio", v), DetachedEngineModel::setShareAudio(v); }
    void setShareClipboard(bool v) override {
        record("setShareClipboard", v), DetachedEngineModel::setShareClipboard(v);
    }
    void setLockScreenOnPhone(bool v) override {
        record("setLockScreenOnPhone", v), DetachedEngineModel::setLockScreenOnPhone(v);
    }
    void setCoverScreen(bool v) override { record("setCoverScreen", v), DetachedEngineModel::setCoverScreen(v); }
    void setKeepAwake(bool v) override { record("setKeepAwake", v), DetachedEngineModel::setKeepAwake(v); }
    void setReachAnywhere(bool v) override {
        record("setReachAnywhere", v), DetachedEngineModel::setReachAnywhere(v);
    }
    void setShowInMenuBar(bool v) override {
        record("setShowInMenuBar", v), DetachedEngineModel::setShowInMenuBar(v);
    }
    void setWindowFrame(std::string frame) override {
        ++frameWrites;
        DetachedEngineModel::setWindowFrame(std::move(frame));
    }
    // How often the window's frame was stored.
    int frameWrites = 0;

    void respondToPairing(const std::string& id, bool approve) override {
        calls.push_back("respond(" + id + "," + (approve ? "true" : "false") + ")");
    }
    void disconnect() override { calls.push_back("disconnect()"); }
    void removeDevice(const std::string& id) override { calls.push_back("removeDevice(" + id + ")"); }
    void refreshPermissions() override { calls.push_back("refreshPermissions()"); }

private:
    void record(const char* name, bool value) {
        calls.push_back(std::string(name) + "(" + (value ? "true" : "false") + ")");
    }
};

}  // namespace vel
