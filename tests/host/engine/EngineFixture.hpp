#pragma once

#include "host/engine/HostEngine.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/protocol/FileSecretStore.hpp"
#include "tests/support/FakePlatform.hpp"
#include "tests/support/TempFolder.hpp"

#include <map>

namespace vel::testing {

// An engine on manual queues with its store and settings in a private folder
// and fake back ends, so engine rules run in virtual time.
struct EngineFixture {
    TempFolder folder;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>("main");
    std::shared_ptr<FakeInjector::Log> input = std::make_shared<FakeInjector::Log>();
    std::shared_ptr<int> locks = std::make_shared<int>(0);
    std::map<PowerAssertion::Kind, std::shared_ptr<FakePowerAssertion::Record>> assertions;
    std::optional<std::string> machineName = "Test Mac";

    std::filesystem::path defaultsFile() const { return folder.path / "config" / "defaults.json"; }
    std::filesystem::path storeFolder() const { return folder.path / "store"; }

    HostEngine::Services services() {
        HostEngine::Services s;
        s.queue = queue;
        s.main = main;
        s.defaults = std::make_shared<UserDefaults>(defaultsFile());
        s.secretStore = std::make_shared<FileSecretStore>(storeFolder());
        s.machineName = [name = machineName] { return name; };
        s.injector = std::make_unique<FakeInjector>(input);
        s.screenLock = std::make_unique<FakeScreenLocking>(locks);
        s.makePowerAssertion = [this](PowerAssertion::Kind kind, const std::string& reason) {
            auto record = std::make_shared<FakePowerAssertion::Record>(FakePowerAssertion::Record{kind, reason, {}});
            assertions[kind] = record;
            return std::make_unique<FakePowerAssertion>(record);
        };
        s.screenRecordingGranted = [] { return true; };
        s.accessibilityGranted = [] { return false; };
        return s;
    }

    // Work queued with the engine holds it; running it lets the engine go.
    ~EngineFixture() { settle(); }

    std::shared_ptr<HostEngine> make(HostConfig config = {}) { return HostEngine::create(config, services()); }

    void settle() {
        while (queue->runUntilIdle() + main->runUntilIdle() > 0) {
        }
    }
};

}  // namespace vel::testing
