// How long a paired phone waits from its TCP connect to the host's first
// hostInfo, through the real engine on loopback, beside a bare secure-channel
// handshake over the same loopback as the baseline. Each reports the median
// of its 100 connections, each made to an idle host.
#include "bench/BenchLength.hpp"
#include "host/app/StandardServices.hpp"
#include "bench/BenchServices.hpp"
#include "kit/base/Log.hpp"
#include "platform/system/JournalLogWriter.hpp"
#include "kit/protocol/transport/TcpTransport.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace vel;
using namespace vel::testing;

namespace {

const int connections = benchLength(100, 3);
using Clock = std::chrono::steady_clock;

void reportMedian(benchmark::State& state, std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2] * 1e3;
    state.counters["p90_ms"] = samples[samples.size() * 9 / 10] * 1e3;
}

// Connect, handshake, clientHello, hostInfo: what a phone waits for.
void BM_ConnectToHostInfo(benchmark::State& state) {
    // The engine's lines go where a desktop host's go, not into the table.
    Log::setWriter(std::make_shared<JournalLogWriter>());
    TempFolder folder;
    BenchQueues queues;
    const auto& queue = queues.queue;
    const auto& main = queues.main;
    SerialQueue phones("phones");
    HostConfig config;
    config.port = 0;
    auto s = benchServices(queues, folder.path, standardMediaSource(config));
    std::shared_ptr<HostEngine> engine;
    main->sync([&] {
        engine = HostEngine::create(config, std::move(s));
        engine->start();
    });
    std::uint16_t port = 0;
    while (port == 0) queue->sync([&] { port = engine->listenerPort(); });
    const auto deviceID = VelCrypto::newID();
    const auto secret = VelCrypto::newSecret();
    pairBenchPhone(*engine, *queue, deviceID, secret);

    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto phone = TestPhone::dial(phones, port, deviceID, "Bench Phone");
        phone->startSession(secret);
        phone->hello();
        if (!phone->waitFor(MessageType::hostInfo)) state.SkipWithError("no hostInfo");
        const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        samples.push_back(elapsed);
        // The next phone finds the host idle again: this one gone, its
        // record saved.
        phone.reset();
        for (bool idle = false; !idle;) queue->sync([&] { idle = engine->sessions().empty(); });
        queues.store->sync([] {});
    }
    reportMedian(state, samples);
    main->sync([&] { queue->sync([&] { engine.reset(); }); });
}

// Connect and the session handshake alone, between two bare channels.
void BM_BareHandshake(benchmark::State& state) {
    SerialQueue hostQueue("bench.host");
    SerialQueue phones("phones");
    asio::ip::tcp::acceptor acceptor(hostQueue.context(), {asio::ip::make_address("127.0.0.1"), 0});
    const auto port = acceptor.local_endpoint().port();
    const auto secret = VelCrypto::newSecret();
    std::vector<std::shared_ptr<SecureChannel>> hosts;
    std::function<void()> acceptNext = [&] {
        acceptor.async_accept([&](const asio::error_code& error, asio::ip::tcp::socket socket) {
            if (error) return;
            auto channel = SecureChannel::make(FramedConnection::make(TcpTransport::accepted(std::move(socket)), hostQueue),
                                               SecureChannel::Role::host);
            channel->startHost("0123456789abcdef", "Bench Mac",
                               [&](const HandshakeHello&) { return SecureChannel::HostDecision::accept(secret); });
            hosts.push_back(channel);
            acceptNext();
        });
    };
    hostQueue.sync(acceptNext);

    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto phone = TestPhone::dial(phones, port, VelCrypto::newID(), "Bench Phone");
        phone->startSession(secret);
        if (!phone->waitUntil([](const TestPhone& p) { return p.isEstablished(); })) state.SkipWithError("no handshake");
        const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        samples.push_back(elapsed);
    }
    reportMedian(state, samples);
    hostQueue.sync([&] {
        acceptor.close();
        for (auto& host : hosts) host->fail(nullptr);
        hosts.clear();
    });
}

}  // namespace

BENCHMARK(BM_BareHandshake)->Iterations(connections)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectToHostInfo)->Iterations(connections)->UseManualTime()->Unit(benchmark::kMicrosecond);
