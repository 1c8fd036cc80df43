// A 200 MB file from the phone through the real engine on loopback, saved
// into the download folder, beside the same session moving the same bytes
// in chunks of a transfer that was never offered (read, decrypted and
// dropped, never written) as the baseline. The goal: the saved transfer
// keeps at least 0.7 of the baseline's bytes per second. The two take turns
// on one session, so a busy machine loads both alike; each also runs alone.
#include "bench/BenchLength.hpp"
#include "host/app/StandardServices.hpp"
#include "bench/BenchServices.hpp"
#include "kit/base/Log.hpp"
#include "kit/protocol/messages/FileChunk.hpp"
#include "kit/protocol/messages/FileTransfer.hpp"
#include "platform/system/JournalLogWriter.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>

using namespace vel;
using namespace vel::testing;

namespace {

// About 200 MB, in the phone's own chunk size.
constexpr std::int64_t chunkCount = 763;
constexpr std::int64_t fileSize = chunkCount * FileChunk::size;

struct FileBench {
    TempFolder folder;
    BenchQueues queues;
    SerialQueue phones{"phones"};
    std::shared_ptr<HostEngine> engine;
    std::unique_ptr<TestPhone> phone;
    std::uint32_t nextID = 1;
    std::size_t pongs = 0;

    FileBench() {
        Log::setWriter(std::make_shared<JournalLogWriter>());
        HostConfig config;
        config.port = 0;
        config.testPattern = true;
        config.downloadsDirectory = folder.path / "Downloads";
        auto s = benchServices(queues, folder.path, standardMediaSource(config));
        queues.main->sync([&] {
            engine = HostEngine::create(config, std::move(s));
            engine->start();
        });
        std::uint16_t port = 0;
        while (port == 0) queues.queue->sync([&] { port = engine->listenerPort(); });
        const auto deviceID = VelCrypto::newID();
        const auto secret = VelCrypto::newSecret();
        pairBenchPhone(*engine, *queues.queue, deviceID, secret);
        phone = TestPhone::dial(phones, port, deviceID, "Bench Phone");
        phone->startSession(secret);
        phone->hello();
        phone->waitFor(MessageType::hostInfo);
    }
    ~FileBench() {
        phone.reset();
        queues.main->sync([&] { queues.queue->sync([&] { engine.reset(); }); });
    }

    void sendChunks(std::uint32_t id, const Bytes& piece) {
        for (std::int64_t n = 0; n < chunkCount; ++n) phone->send(MessageType::fileChunk, FileChunk::encode(id, piece));
    }
    // Everything sent before has been handled once the pong is back.
    bool drained() {
        phone->send(MessageType::ping, Bytes(8, 0));
        return phone->waitUntil([&](const TestPhone& p) { return p.count(MessageType::pong) > pongs; },
                                std::chrono::minutes(5)) &&
               (++pongs, true);
    }
};

Bytes piece() {
    Bytes bytes(static_cast<std::size_t>(FileChunk::size));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
    return bytes;
}

using Seconds = std::chrono::duration<double>;

// Seconds until the host has read and dropped the chunks of a file it was
// never offered; none when it stopped answering.
std::optional<double> dropOne(FileBench& bench, const Bytes& data) {
    const auto start = std::chrono::steady_clock::now();
    bench.sendChunks(999'999, data);
    if (!bench.drained()) return std::nullopt;
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

// Seconds until the host has said the file is saved; none without its answer.
std::optional<double> saveOne(FileBench& bench, const Bytes& data) {
    const auto id = bench.nextID++;
    const auto results = bench.phone->count(MessageType::fileResult);
    const auto start = std::chrono::steady_clock::now();
    bench.phone->sendJSON(MessageType::fileOffer, FileOffer{id, "bench.bin", fileSize});
    bench.sendChunks(id, data);
    bench.phone->send(MessageType::fileEnd, FileEnd::encode(id));
    if (!bench.phone->waitUntil([&](const TestPhone& p) { return p.count(MessageType::fileResult) > results; },
                                std::chrono::minutes(5)))
        return std::nullopt;
    const auto seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(bench.folder.path / "Downloads");
    return seconds;
}

void BM_ChunksDroppedUnwritten(benchmark::State& state) {
    FileBench bench;
    const auto data = piece();
    for (auto _ : state) {
        const auto seconds = dropOne(bench, data);
        if (!seconds) return state.SkipWithError("the host did not answer");
        state.SetIterationTime(*seconds);
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

void BM_FileSavedToDownloads(benchmark::State& state) {
    FileBench bench;
    const auto data = piece();
    for (auto _ : state) {
        const auto seconds = saveOne(bench, data);
        if (!seconds) return state.SkipWithError("no fileResult");
        state.SetIterationTime(*seconds);
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

// Each iteration drops one file's chunks, then saves one, on the same
// session; the figure is the saved transfer's rate over the dropped one's.
void BM_FileSavedBesideChunksDropped(benchmark::State& state) {
    FileBench bench;
    const auto data = piece();
    double dropping = 0;
    double saving = 0;
    for (auto _ : state) {
        const auto dropped = dropOne(bench, data);
        if (!dropped) return state.SkipWithError("the host did not answer");
        const auto saved = saveOne(bench, data);
        if (!saved) return state.SkipWithError("no fileResult");
        dropping += *dropped;
        saving += *saved;
        state.SetIterationTime(*dropped + *saved);
    }
    const auto bytes = double(state.iterations()) * double(fileSize);
    state.counters["dropped_MBps"] = bytes / dropping / 1e6;
    state.counters["saved_MBps"] = bytes / saving / 1e6;
    state.counters["saved_vs_dropped"] = dropping / saving;
}

}  // namespace

BENCHMARK(BM_ChunksDroppedUnwritten)->Iterations(benchLength(3, 1))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileSavedToDownloads)->Iterations(benchLength(3, 1))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileSavedBesideChunksDropped)->Iterations(benchLength(3, 1))->UseManualTime()->Unit(benchmark::kMillisecond);
