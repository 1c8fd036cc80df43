#pragma once

#include "host/engine/HostEngine.hpp"
#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "host/reach/FakeRouterNetwork.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/protocol/transport/MemoryTransport.hpp"
#include "kit/reach/Connector.hpp"
#include "kit/reach/NetworkAddress.hpp"
#include "platform/apps/FakeInstalledApps.hpp"
#include "platform/clipboard/FakeClipboard.hpp"
#include "platform/discovery/FakeAdvertiser.hpp"
#include "platform/display/FakeDisplayModes.hpp"
#include "platform/display/FakeDisplaySession.hpp"
#include "platform/network/FakePathMonitor.hpp"
#include "host/media/FakeMediaSource.hpp"
#include "platform/input/FakeInjector.hpp"
#include "platform/keyboard/FakeInputSources.hpp"
#include "platform/power/FakePowerAssertion.hpp"
#include "platform/session/FakeScreenLocking.hpp"
#include "platform/power/FakeMachineState.hpp"
#include "platform/power/FakeUserActivity.hpp"
#include "platform/session/FakeDesktops.hpp"
#include "platform/session/FakeFrontApplication.hpp"
#include "platform/status/FakeStatusProbes.hpp"
#include "tests/support/FakeNetwork.hpp"
#include "tests/support/TempFolder.hpp"

#include <asio/error.hpp>

#include <map>

namespace vel::testing {

// Every connection the engine dialled to a relay, as in-memory links whose
// far end the test plays. Names under ".invalid" fail at once, as they do
// on the real network.
struct RelayLinks {
    struct Dialled {
        std::string host;
        std::uint16_t port = 0;
        std::shared_ptr<MemoryPeer> peer;
        std::string sentText() const { return std::string(textOf(peer->sent())); }
    };
    std::vector<Dialled> dialled;

    static Connector connector(const std::shared_ptr<RelayLinks>& links, Queue& queue) {
        return Connector(queue, [links, &queue](const std::string& host, std::uint16_t port, bool framing) {
            auto [transport, peer] = MemoryTransport::make(queue);
            if (isReservedInvalidName(host)) peer->refuse(asio::error::host_not_found);
            links->dialled.push_back({host, port, peer});
            return FramedConnection::make(std::move(transport), queue, framing);
        });
    }
    // Connections to `host`.
    std::vector<Dialled*> to(const std::string& host) {
        std::vector<Dialled*> found;
        for (auto& d : dialled) {
            if (d.host == host) found.push_back(&d);
        }
        return found;
    }
};

// The fake back ends of one engine and what they recorded. The LAN listener
// is a fake whose connections the test hands in; where a test wants real
// sockets it replaces `makeListener`.
struct FakeBackEnds {
    std::shared_ptr<FakeInjector::Log> input = std::make_shared<FakeInjector::Log>();
    std::shared_ptr<FakeUserActivity> activity = std::make_shared<FakeUserActivity>();
    std::shared_ptr<FakeScreenLocking::Control> screen = std::make_shared<FakeScreenLocking::Control>();
    std::shared_ptr<FakeDesktops::Control> desktops = std::make_shared<FakeDesktops::Control>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeMachineState::Control> machine = std::make_shared<FakeMachineState::Control>();
    // The keyboard: no layouts until a test gives it some.
    std::shared_ptr<FakeInputSources> keyboard = std::make_shared<FakeInputSources>();
    std::shared_ptr<bool> promptUp = std::make_shared<bool>(false);
    std::map<PowerAssertion::Kind, std::shared_ptr<FakePowerAssertion::Record>> assertions;
    std::optional<std::string> machineName = "Test Mac";
    std::shared_ptr<FakeListener::Port> lan = std::make_shared<FakeListener::Port>();
    std::optional<std::string> lanAddress = "192.168.1.20";
    // The local network the host announces itself on.
    std::shared_ptr<FakeMdnsNetwork> mdns = FakeMdnsNetwork::make();
    // The picture and sound; made with the first engine, on its queue.
    std::shared_ptr<FakeMediaSource> media;
    // The displays and their modes; none until a test sets some.
    std::shared_ptr<FakeDisplayModes::State> displayModes = std::make_shared<FakeDisplayModes::State>();
    // The router behind the port mapper, with the mapper's own queue; a
    // router without a gateway until a test scripts one.
    std::shared_ptr<ManualQueue> portMapperQueue = std::make_shared<ManualQueue>("velmora.portmapper");
    std::shared_ptr<FakeRouterNetwork> router = std::make_shared<FakeRouterNetwork>(*portMapperQueue);
    // The desktop's applications, with the worker queue they are read on.
    std::shared_ptr<FakeInstalledApps> installedApps = std::make_shared<FakeInstalledApps>();
    std::shared_ptr<ManualQueue> appsQueue = std::make_shared<ManualQueue>("velmora.apps");
    std::shared_ptr<RelayLinks> relays = std::make_shared<RelayLinks>();
    std::shared_ptr<FakePathMonitor::Control> path = std::make_shared<FakePathMonitor::Control>();
    // Where the cloud directory's work runs, when a test gives the engine one.
    std::shared_ptr<ManualQueue> cloudQueue = std::make_shared<ManualQueue>("velmora.cloud");
    // The figures the widgets get, read on a worker of their own.
    std::shared_ptr<FakeStatusProbes> probes = std::make_shared<FakeStatusProbes>();
    std::shared_ptr<FakeFrontApplication::Control> front = std::make_shared<FakeFrontApplication::Control>();
    // The display server, reached from the start.
    std::shared_ptr<FakeDisplaySession> displaySession = std::make_shared<FakeDisplaySession>();
    std::shared_ptr<ManualQueue> statusWorker = std::make_shared<ManualQueue>("velmora.status");
    // Where received files are written.
    std::shared_ptr<ManualQueue> filesQueue = std::make_shared<ManualQueue>("velmora.files");

    HostEngine::Services services(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main,
                                  std::shared_ptr<Queue> storeQueue, const std::filesystem::path& folder) {
        HostEngine::Services s;
        s.queue = std::move(queue);
        s.main = std::move(main);
        s.storeQueue = std::move(storeQueue);
        s.filesQueue = filesQueue;
        s.defaults = std::make_shared<UserDefaults>(folder / "config" / "defaults.json");
        s.secretStore = std::make_shared<FileSecretStore>(folder / "store");
        s.machineName = [name = machineName] { return name; };
        s.injector = std::make_unique<FakeInjector>(input);
        s.screenLock = std::make_unique<FakeScreenLocking>(screen);
        s.desktops = std::make_unique<FakeDesktops>(desktops);
        s.clipboard = clipboard;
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
        s.localAddresses = [address = lanAddress] {
            return address ? std::vector<std::string>{*address} : std::vector<std::string>{};
        };
        s.makeAdvertiser = FakeAdvertiser::factory(mdns);
        if (!media) media = std::make_shared<FakeMediaSource>(s.queue);
        s.media = media;
        s.displayModes = std::make_shared<FakeDisplayModes>(displayModes);
        s.displayRestoreFile = folder / "run" / "display-restore.json";
        s.warmUpEncoder = [] {};
        s.makeVideoEncoder = [](const H264Encoder::Config& config) { return std::make_unique<H264Encoder>(config); };
        s.pointerLocation = [] { return std::optional<Point>(); };
        s.inputSources = keyboard;
        s.portMapperQueue = portMapperQueue;
        s.portMapperNetwork = router;
        s.installedApps = installedApps;
        s.appsQueue = appsQueue;
        s.relayConnector = RelayLinks::connector(relays, *s.queue);
        s.probeRelay = {"probe.example.net", 7700};
        s.makePathMonitor = FakePathMonitor::factory(path);
        s.statusProbes = probes;
        s.statusWorkers = {statusWorker};
        s.frontApp = std::make_unique<FakeFrontApplication>(front);
        s.displaySession = displaySession;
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
                   appsQueue->runUntilIdle() + cloudQueue->runUntilIdle() + statusWorker->runUntilIdle() +
                   filesQueue->runUntilIdle() >
               0) {
        }
    }
};

}  // namespace vel::testing
