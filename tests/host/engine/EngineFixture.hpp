#pragma once

#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "kit/base/ManualQueue.hpp"
#include "tests/support/FakeServices.hpp"
#include "tests/support/TempFolder.hpp"

namespace vel::testing {

// The manual queues of an engine under test, made before its fakes, so the
// router lives on the port mapper's.
struct EngineQueues {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>("main");
    std::shared_ptr<ManualQueue> store = std::make_shared<ManualQueue>("velmora.store");
    std::shared_ptr<ManualQueue> portMapperQueue = std::make_shared<ManualQueue>("velmora.portmapper");
    // The worker queue the desktop's applications are read on.
    std::shared_ptr<ManualQueue> appsQueue = std::make_shared<ManualQueue>("velmora.apps");
    // Where the cloud directory's work runs, when a test gives the engine one.
    std::shared_ptr<ManualQueue> cloudQueue = std::make_shared<ManualQueue>("velmora.cloud");
    // Where the widgets' figures are read.
    std::shared_ptr<ManualQueue> statusWorker = std::make_shared<ManualQueue>("velmora.status");
    // Where received files are written.
    std::shared_ptr<ManualQueue> filesQueue = std::make_shared<ManualQueue>("velmora.files");

    FakeServices::Queues fakeQueues() const {
        return {queue, main, store, filesQueue, appsQueue, portMapperQueue, statusWorker};
    }
};

// An engine on manual queues with its store and settings in a private folder
// and fake back ends, so engine rules run in virtual time.
struct EngineFixture : EngineQueues, FakeServices {
    TempFolder folder;

    EngineFixture() : FakeServices(fakeQueues()) {}

    std::filesystem::path defaultsFile() const { return folder.path / "config" / "defaults.json"; }
    std::filesystem::path storeFolder() const { return folder.path / "store"; }

    HostEngine::Services services() { return FakeServices::services(folder.path); }

    // Work queued with the engine holds it; running it lets the engine go.
    ~EngineFixture() { settle(); }

    std::shared_ptr<HostEngine> make(HostConfig config = {}) { return HostEngine::create(config, services()); }

    void settle() {
        while (queue->runUntilIdle() + main->runUntilIdle() + store->runUntilIdle() + portMapperQueue->runUntilIdle() +
                   appsQueue->runUntilIdle() + cloudQueue->runUntilIdle() + statusWorker->runUntilIdle() +
                   filesQueue->runUntilIdle() >
               0) {
        }
    }
};

}  // namespace vel::testing
