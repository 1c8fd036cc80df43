#pragma once

// The back ends of an engine under measurement: real queues, store and
// listener, fakes for what would reach the desktop.

#include "bench/BenchCrypto.hpp"
#include "host/engine/HostEngine.hpp"
#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "host/reach/FakeRouterNetwork.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/reach/NetworkAddress.hpp"
#include "platform/apps/FakeInstalledApps.hpp"
#include "platform/clipboard/FakeClipboard.hpp"
#include "platform/discovery/FakeAdvertiser.hpp"
#include "platform/display/FakeDisplayModes.hpp"
#include "platform/display/FakeDisplaySession.hpp"
#include "platform/network/FakePathMonitor.hpp"
#include "platform/network/TcpConnectionListener.hpp"
#include "platform/input/FakeInjector.hpp"
#include "platform/keyboard/FakeInputSources.hpp"
#include "platform/power/FakePowerAssertion.hpp"
#include "platform/session/FakeDesktops.hpp"
#include "platform/session/FakeFrontApplication.hpp"
#include "platform/session/FakeScreenLocking.hpp"
#include "platform/power/FakeMachineState.hpp"
#include "platform/power/FakeUserActivity.hpp"
#include "platform/status/FakeStatusProbes.hpp"

#include <filesystem>
#include <future>

namespace vel::testing {

struct BenchQueues {
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.host");
    std::shared_ptr<SerialQueue> main = std::make_shared<SerialQueue>("main");
    std::shared_ptr<SerialQueue> store = std::make_shared<SerialQueue>("velmora.store");
    std::shared_ptr<SerialQueue> apps = std::make_shared<SerialQueue>("velmora.apps");
    std::shared_ptr<SerialQueue> files = std::make_shared<SerialQueue>("velmora.files");
    std::shared_ptr<SerialQueue> status = std::make_shared<SerialQueue>("velmora.status");
};

inline HostEngine::Services benchServices(const BenchQueues& queues, const std::filesystem::path& folder,
                                          std::shared_ptr<MediaSource> media) {
    HostEngine::Services s;
    s.queue = queues.queue;
    s.main = queues.main;
    s.storeQueue = queues.store;
    s.filesQueue = queues.files;
    s.defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
    s.secretStore = std::make_shared<FileSecretStore>(folder / "store");
    s.machineName = [] { return std::optional<std::string>("Bench Mac"); };
    s.injector = std::make_unique<FakeInjector>();
    s.screenLock = std::make_unique<FakeScreenLocking>();
    s.desktops = std::make_unique<FakeDesktops>();
    s.machine = std::make_unique<FakeMachineState>();
    s.promptOnScreen = [] { return false; };
    s.makePowerAssertion = [](PowerAssertion::Kind, const std::string&) {
        return std::make_unique<FakePowerAssertion>(std::make_shared<FakePowerAssertion::Record>());
    };
    s.screenRecordingGranted = [] { return false; };
    s.accessibilityGranted = [] { return false; };
    s.userActivity = std::make_shared<FakeUserActivity>();
    s.warmUpEncoder = [] {};
    s.makeListener = makeTcpConnectionListener;
    s.isLocalAddress = [](const std::string& address) { return NetworkAddress::isLocal(std::string_view(address)); };
    s.localIPv4Address = [] { return std::optional<std::string>(); };
    s.localAddresses = [] { return std::vector<std::string>(); };
    s.makeAdvertiser = FakeAdvertiser::factory(FakeMdnsNetwork::make());
    s.media = std::move(media);
    s.displayModes = std::make_shared<FakeDisplayModes>(std::make_shared<FakeDisplayModes::State>());
    s.displayRestoreFile = folder / "display-restore.json";
    s.displaySession = std::make_shared<FakeDisplaySession>();
    s.makeVideoEncoder = [](const H264Encoder::Config& config) { return std::make_unique<H264Encoder>(config); };
    s.pointerLocation = [] { return std::optional<Point>(); };
    s.inputSources = std::make_shared<FakeInputSources>();
    s.installedApps = std::make_shared<FakeInstalledApps>();
    s.appsQueue = queues.apps;
    // The benchmarks never map a port: a router without a gateway is enough.
    s.portMapperQueue = queues.queue;
    s.portMapperNetwork = std::make_shared<FakeRouterNetwork>(*queues.queue);
    s.clipboard = std::make_shared<FakeClipboard>();
    // Nor do they reach a relay: the build's default relay fails at once,
    // without a lookup, and the network path never changes.
    s.relayConnector = Connector::tcp(*queues.queue);
    s.makePathMonitor = FakePathMonitor::factory(std::make_shared<FakePathMonitor::Control>());
    // Nor ask for widget status or the application in front.
    s.statusProbes = std::make_shared<FakeStatusProbes>();
    s.statusWorkers = {queues.status};
    s.frontApp = std::make_unique<FakeFrontApplication>(std::make_shared<FakeFrontApplication::Control>());
    return s;
}

// Pairs a phone with the engine and waits until the store has it.
inline void pairBenchPhone(HostEngine& engine, SerialQueue& queue, const std::string& deviceID, const Bytes& secret) {
    std::promise<void> saved;
    queue.async([&] {
        engine.pairings().save({deviceID, "Bench Phone", secret, Date{}, std::nullopt}, [&](bool) { saved.set_value(); });
    });
    saved.get_future().wait();
}

}  // namespace vel::testing
