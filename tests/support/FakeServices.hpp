#pragma once

// The fake back ends of one engine, for the tests and the benchmarks alike:
// everything that would reach the desktop, the router, the relay or the
// local network is a fake that records what the engine did and lets the
// caller script what the world does.

#include "host/engine/HostEngine.hpp"
#include "host/media/FakeMediaSource.hpp"
#include "host/reach/FakeRouterNetwork.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/protocol/transport/MemoryTransport.hpp"
#include "kit/reach/Connector.hpp"
#include "kit/reach/NetworkAddress.hpp"
#include "platform/apps/FakeInstalledApps.hpp"
#include "platform/clipboard/FakeClipboard.hpp"
#include "platform/discovery/FakeAdvertiser.hpp"
#include "platform/display/FakeDisplayModes.hpp"
#include "platform/display/FakeDisplaySession.hpp"
#include "platform/input/FakeInjector.hpp"
#include "platform/keyboard/FakeInputSources.hpp"
#include "platform/network/FakePathMonitor.hpp"
#include "platform/power/FakeMachineState.hpp"
#include "platform/power/FakePowerAssertion.hpp"
#include "platform/power/FakeUserActivity.hpp"
#include "platform/session/FakeDesktops.hpp"
#include "platform/session/FakeFrontApplication.hpp"
#include "platform/session/FakeScreenLocking.hpp"
#include "platform/status/FakeStatusProbes.hpp"
#include "tests/support/FakeNetwork.hpp"

#include <asio/error.hpp>

#include <filesystem>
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

// The LAN listener is a fake whose connections the caller hands in; where
// a caller wants real sockets it replaces `makeListener`. What the engine
// is given shares the fakes' state, so the services may outlive this.
struct FakeServices {
    // The queues the engine and its helpers run on: manual ones where rules
    // run in virtual time, serial ones where threads and sockets run.
    struct Queues {
        std::shared_ptr<Queue> engine;
        std::shared_ptr<Queue> main;
        std::shared_ptr<Queue> store;
        std::shared_ptr<Queue> files;
        std::shared_ptr<Queue> apps;
        std::shared_ptr<Queue> portMapper;
        std::shared_ptr<Queue> status;
    };

    explicit FakeServices(Queues queues)
        : queues_(std::move(queues)), router(std::make_shared<FakeRouterNetwork>(*queues_.portMapper)) {}

    std::shared_ptr<FakeInjector::Log> input = std::make_shared<FakeInjector::Log>();
    std::shared_ptr<FakeUserActivity> activity = std::make_shared<FakeUserActivity>();
    std::shared_ptr<FakeScreenLocking::Control> screen = std::make_shared<FakeScreenLocking::Control>();
    std::shared_ptr<FakeDesktops::Control> desktops = std::make_shared<FakeDesktops::Control>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeMachineState::Control> machine = std::make_shared<FakeMachineState::Control>();
    // The keyboard: no layouts until a caller gives it some.
    std::shared_ptr<FakeInputSources> keyboard = std::make_shared<FakeInputSources>();
    std::shared_ptr<bool> promptUp = std::make_shared<bool>(false);
    // The latest power assertion of each kind the engine took.
    std::shared_ptr<std::map<PowerAssertion::Kind, std::shared_ptr<FakePowerAssertion::Record>>> assertions =
        std::make_shared<std::map<PowerAssertion::Kind, std::shared_ptr<FakePowerAssertion::Record>>>();
    std::optional<std::string> machineName = "Test Mac";
    bool screenRecordingGranted = true;
    std::shared_ptr<FakeListener::Port> lan = std::make_shared<FakeListener::Port>();
    std::optional<std::string> lanAddress = "192.168.1.20";
    // The local network the host announces itself on.
    std::shared_ptr<FakeMdnsNetwork> mdns = FakeMdnsNetwork::make();
    // The picture and sound: a fake made with the first engine, on its
    // queue, unless a caller measures another source (the test pattern,
    // the screen).
    std::shared_ptr<FakeMediaSource> media;
    std::shared_ptr<MediaSource> otherMedia;
    // The displays and their modes; none until a caller sets some.
    std::shared_ptr<FakeDisplayModes::State> displayModes = std::make_shared<FakeDisplayModes::State>();

private:
    Queues queues_;

public:
    // The router behind the port mapper, on the mapper's queue; a router
    // without a gateway until a caller scripts one.
    std::shared_ptr<FakeRouterNetwork> router;
    // The desktop's applications.
    std::shared_ptr<FakeInstalledApps> installedApps = std::make_shared<FakeInstalledApps>();
    std::shared_ptr<RelayLinks> relays = std::make_shared<RelayLinks>();
    std::shared_ptr<FakePathMonitor::Control> path = std::make_shared<FakePathMonitor::Control>();
    // The figures the widgets get.
    std::shared_ptr<FakeStatusProbes> probes = std::make_shared<FakeStatusProbes>();
    std::shared_ptr<FakeFrontApplication::Control> front = std::make_shared<FakeFrontApplication::Control>();
    // The display server, reached from the start.
    std::shared_ptr<FakeDisplaySession> displaySession = std::make_shared<FakeDisplaySession>();

    // The engine's services, with its store and settings under `folder`.
    HostEngine::Services services(const std::filesystem::path& folder) {
        HostEngine::Services s;
        s.queue = queues_.engine;
        s.main = queues_.main;
        s.storeQueue = queues_.store;
        s.filesQueue = queues_.files;
        s.defaults = std::make_shared<UserDefaults>(folder / "config" / "defaults.json");
        s.secretStore = std::make_shared<FileSecretStore>(folder / "store");
        s.machineName = [name = machineName] { return name; };
        s.injector = std::make_unique<FakeInjector>(input);
        s.screenLock = std::make_unique<FakeScreenLocking>(screen);
        s.backEnds.add<Desktops>(std::make_shared<FakeDesktops>(desktops));
        s.clipboard = clipboard;
        s.machine = std::make_unique<FakeMachineState>(machine);
        s.promptOnScreen = [up = promptUp] { return *up; };
        s.makePowerAssertion = [taken = assertions](PowerAssertion::Kind kind, const std::string& reason) {
            auto record = std::make_shared<FakePowerAssertion::Record>(FakePowerAssertion::Record{kind, reason, {}});
            (*taken)[kind] = record;
            return std::make_unique<FakePowerAssertion>(record);
        };
        s.screenRecordingGranted = [granted = screenRecordingGranted] { return granted; };
        s.accessibilityGranted = [] { return false; };
        s.backEnds.add<UserActivity>(activity);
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
        if (otherMedia) {
            s.media = otherMedia;
        } else {
            if (!media) media = std::make_shared<FakeMediaSource>(s.queue);
            s.media = media;
        }
        s.displayModes = std::make_shared<FakeDisplayModes>(displayModes);
        s.displayRestoreFile = folder / "run" / "display-restore.json";
        s.warmUpEncoder = [] {};
        s.makeVideoEncoder = [](const H264Encoder::Config& config) { return std::make_unique<H264Encoder>(config); };
        s.pointerLocation = [] { return std::optional<Point>(); };
        s.inputSources = keyboard;
        s.portMapperQueue = queues_.portMapper;
        s.portMapperNetwork = router;
        s.installedApps = installedApps;
        s.appsQueue = queues_.apps;
        s.relayConnector = RelayLinks::connector(relays, *s.queue);
        s.probeRelay = {"probe.example.net", 7700};
        s.makePathMonitor = FakePathMonitor::factory(path);
        s.statusProbes = probes;
        s.statusWorkers = {queues_.status};
        s.frontApp = std::make_unique<FakeFrontApplication>(front);
        s.displaySession = displaySession;
        return s;
    }
};

}  // namespace vel::testing
