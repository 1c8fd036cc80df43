#pragma once

#include "host/engine/HostEngine.hpp"
#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "host/reach/FakeRouterNetwork.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/reach/NetworkAddress.hpp"
#include "platform/discovery/FakeAdvertiser.hpp"
#include "host/media/FakeMediaSource.hpp"
#include "platform/input/FakeInjector.hpp"
#include "platform/power/FakePowerAssertion.hpp"
#include "platform/session/FakeScreenLocking.hpp"
#include "platform/power/FakeMachineState.hpp"
#include "platform/power/FakeUserActivity.hpp"
#include "platform/session/FakeDesktops.hpp"
#include "platform/session/FakeFrontApplication.hpp"
#include "platform/status/FakeStatusProbes.hpp"
#include "tests/support/FakeNetwork.hpp"
#include "tests/support/TempFolder.hpp"

#include <map>

namespace vel::testing {

// The fake back ends of one engine and what they recorded. The LAN listener
// is a fake whose connections the test hands in; where a test wants real
// sockets it replaces `makeListener`.
struct FakeBackEnds {
    std::shared_ptr<FakeInjector::Log> input = std::make_shared<FakeInjector::Log>();
    std::shared_ptr<FakeUserActivity> activity = std::make_shared<FakeUserActivity>();
    std::shared_ptr<FakeScreenLocking::Control> screen = std::make_shared<FakeScreenLocking::Control>();
    std::shared_ptr<FakeDesktops::Control> desktops = std::make_shared<FakeDesktops::Control>();
    std::shared_ptr<FakeMachineState::Control> machine = std::make_shared<FakeMachineState::Control>();
    std::shared_ptr<bool> promptUp = std::make_shared<bool>(false);
    std::map<PowerAssertion::Kind, std::shared_ptr<FakePowerAssertion::Record>> assertions;
    std::optional<std::string> machineName = "Test Mac";
    std::shared_ptr<FakeListener::Port> lan = std::make_shared<FakeListener::Port>();
    std::optional<std::string> lanAddress = "192.168.1.20";
    // The local network the host announces itself on.
    std::shared_ptr<FakeMdnsNetwork> mdns = FakeMdnsNetwork::make();
    // The picture and sound; made with the first engine, on its queue.
    std::shared_ptr<FakeMediaSource> media;
    // The router behind the port mapper, with the mapper's own queue; a
    // router without a gateway until a test scripts one.
    std::shared_ptr<ManualQueue> portMapperQueue = std::make_shared<ManualQueue>("velmora.portmapper");
    std::shared_ptr<FakeRouterNetwork> router = std::make_shared<FakeRouterNetwork>(*portMapperQueue);
    // The figures the widgets get, read on a worker of their own.
    std::shared_ptr<FakeStatusProbes> probes = std::make_shared<FakeStatusProbes>();
    std::shared_ptr<FakeFrontApplication::Control> front = std::make_shared<FakeFrontApplication::Control>();
    std::shared_ptr<ManualQueue> statusWorker = std::make_shared<ManualQueue>("velmora.status");

    HostEngine::Services services(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main,
                                  std::shared_ptr<Queue> storeQueue, const std::filesystem::path& folder) {
        HostEngine::Services s;
        s.queue = std::move(queue);
        s.main = std::move(main);
        s.storeQueue = std::move(storeQueue);
        s.defaults = std::make_shared<UserDefaults>(folder / "config" / "defaults.json");
        s.secretStore = std::make_shared<FileSecretStore>(folder / "store");
        s.machineName = [name = machineName] { return name; };
        s.injector = std::make_unique<FakeInjector>(input);
        s.screenLock = std::make_unique<FakeScreenLocking>(screen);
        s.desktops = std::make_unique<FakeDesktops>(desktops);
        s.machine = std::make_unique<FakeMachineState>(machine);
        s.promptOnScreen = [up = promptUp] { return *up; };
        s.makePowerAssertion = [this](PowerAssertion::Kind kind, const std::string& reason) {
            auto record = std::make_shared<FakePowerAssertion::Record>(FakePowerAssertion::Record{kind, reason, {}});
            assertions[kind] = record;
            return std::make_unique<FakePowerAssertion>(record);
        };
        s.screenRecordingGranted = [] { return true; };
        s.accessibilityGranted = [] { return false; };
        s.userActivity = activity;
        s.makeListener = [lan = lan](Queue& q, std::uint16_t port) {
            lan->requested = port;
            return std::make_unique<FakeListener>(q, lan);
        };
        s.isLocalAddress = [](const std::string& address) { return NetworkAddress::isLocal(std::string_view(address)); };
        s.localIPv4Address = [address = lanAddress] { return address; };
        s.makeAdvertiser = FakeAdvertiser::factory(mdns);
        if (!media) media = std::make_shared<FakeMediaSource>(s.queue);
        s.media = media;
        s.warmUpEncoder = [] {};
        s.makeVideoEncoder = [](const H264Encoder::Config& config) { return std::make_unique<H264Encoder>(config); };
        s.pointerLocation = [] { return std::optional<Point>(); };
        s.portMapperQueue = portMapperQueue;
        s.portMapperNetwork = router;
        s.statusProbes = probes;
        s.statusWorkers = {statusWorker};
        s.frontApp = std::make_unique<FakeFrontApplication>(front);
        return s;
    }
};

// An engine on manual queues with its store and settings in a private folder
// and fake back ends, so engine rules run in virtual time.
struct EngineFixture : FakeBackEnds {
    TempFolder folder;
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>("main");
    std::shared_ptr<ManualQueue> store = std::make_shared<ManualQueue>("velmora.store");

    std::filesystem::path defaultsFile() const { return folder.path / "config" / "defaults.json"; }
    std::filesystem::path storeFolder() const { return folder.path / "store"; }

    HostEngine::Services services() { return FakeBackEnds::services(queue, main, store, folder.path); }

    // Work queued with the engine holds it; running it lets the engine go.
    ~EngineFixture() { settle(); }

    std::shared_ptr<HostEngine> make(HostConfig config = {}) { return HostEngine::create(config, services()); }

    void settle() {
        while (queue->runUntilIdle() + main->runUntilIdle() + store->runUntilIdle() + portMapperQueue->runUntilIdle() +
                   statusWorker->runUntilIdle() >
               0) {
        }
    }
};

}  // namespace vel::testing
