#pragma once

// A started engine on serial queues of its own, listening on a real TCP
// port of the loopback interface, and phones dialled to it from a queue of
// theirs: the threads and sockets of a running host.

#include "tests/host/engine/EngineFixture.hpp"
#include "tests/support/LogLines.hpp"
#include "tests/support/TestPhone.hpp"

#include "kit/base/SerialQueue.hpp"
#include "platform/network/TcpConnectionListener.hpp"

#include <chrono>
#include <future>
#include <thread>

namespace vel::testing {

// Checks `condition` until it holds or the time is up.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The queues of a running host, made before its fakes. The desktop's
// applications are never read here: their queue is a manual one that no
// test runs.
struct LoopbackQueues {
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.host");
    std::shared_ptr<SerialQueue> main = std::make_shared<SerialQueue>("main");
    std::shared_ptr<SerialQueue> store = std::make_shared<SerialQueue>("velmora.store");
    std::shared_ptr<SerialQueue> portMapper = std::make_shared<SerialQueue>("velmora.portmapper");
    std::shared_ptr<SerialQueue> files = std::make_shared<SerialQueue>("velmora.files");
    std::shared_ptr<SerialQueue> status = std::make_shared<SerialQueue>("velmora.status");
    std::shared_ptr<ManualQueue> apps = std::make_shared<ManualQueue>("velmora.apps");

    FakeServices::Queues fakeQueues() const { return {queue, main, store, files, apps, portMapper, status}; }
};

struct LoopbackHost : LoopbackQueues, FakeServices {
    TempFolder folder;
    LogLines log;
    SerialQueue phones{"phones"};
    std::shared_ptr<HostEngine> engine;
    std::uint16_t port = 0;

    explicit LoopbackHost(HostConfig config = {}, const std::function<void(HostEngine::Services&)>& adjust = {})
        : FakeServices(fakeQueues()) {
        config.port = 0;
        auto s = services(folder.path);
        s.makeListener = makeTcpConnectionListener;
        if (adjust) adjust(s);
        // Made and started on the main queue, as the process does.
        main->sync([&] {
            engine = HostEngine::create(config, std::move(s));
            engine->start();
        });
        eventually([&] {
            queue->sync([&] { port = engine->listenerPort(); });
            return port != 0;
        });
    }

    // The engine goes on its own queue while the main queue waits, so no
    // main-queue work can hold it at that moment.
    ~LoopbackHost() {
        main->sync([&] { queue->sync([&] { engine.reset(); }); });
    }

    template <typename F>
    auto onEngine(F f) {
        std::optional<decltype(f(*engine))> result;
        queue->sync([&] { result = f(*engine); });
        return *result;
    }
    void onMain(const std::function<void()>& f) { main->sync(f); }

    std::unique_ptr<TestPhone> dial(std::string deviceID = VelCrypto::newID(), std::string name = "Test Phone") {
        return TestPhone::dial(phones, port, std::move(deviceID), std::move(name));
    }

    // A phone the host already knows, with this secret.
    PairedDevice addPairing(const std::string& deviceID, const std::string& name = "Test Phone") {
        PairedDevice device{deviceID, name, VelCrypto::newSecret(), Date{std::chrono::seconds(1'700'000'000)},
                            std::nullopt};
        std::promise<bool> saved;
        queue->async([&] { engine->pairings().save(device, [&](bool ok) { saved.set_value(ok); }); });
        saved.get_future().wait();
        return device;
    }
    // A paired phone with its stream started and its host info received.
    std::unique_ptr<TestPhone> stream(const std::string& name = "Test Phone") {
        const auto device = addPairing(VelCrypto::newID(), name);
        auto phone = dial(device.deviceID, name);
        phone->startSession(device.secret);
        phone->hello();
        phone->waitFor(MessageType::hostInfo);
        return phone;
    }
};

}  // namespace vel::testing
