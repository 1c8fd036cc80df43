#pragma once

// The back ends of an engine under measurement: real queues, store and
// listener, fakes for what would reach the desktop.

#include "bench/BenchCrypto.hpp"
#include "host/engine/HostEngine.hpp"
#include "host/engine/pairing/PairedDeviceBook.hpp"
#include "kit/base/SerialQueue.hpp"
#include "platform/network/TcpConnectionListener.hpp"
#include "platform/system/HeapRetention.hpp"
#include "tests/support/FakeServices.hpp"

#include <filesystem>
#include <future>

namespace vel::testing {

// As the host does at start, before any engine runs.
inline const bool freedHeapKeptForReuse = (keepFreedHeapForReuse(), true);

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
    // The benchmarks never map a port: a router without a gateway, on the
    // engine queue, is enough.
    FakeServices fakes({queues.queue, queues.main, queues.store, queues.files, queues.apps, queues.queue, queues.status});
    fakes.machineName = "Bench Mac";
    fakes.screenRecordingGranted = false;
    fakes.lanAddress = std::nullopt;
    fakes.otherMedia = std::move(media);
    auto s = fakes.services(folder);
    // Phones dial the engine over loopback.
    s.makeListener = makeTcpConnectionListener;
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
