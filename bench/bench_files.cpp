// A 200 MB file from the phone through the real engine on loopback, saved
// into the download folder, beside the baseline of the same bytes written
// into the same folder with plain write() calls, a chunk each, and flushed
// with fsync. The goal: the saved transfer keeps at least 0.7 of the
// baseline's bytes per second. Saving does all that the baseline does and
// more (the phone seals each chunk, the host opens it and hands it from its
// engine queue to its files queue), though it may flush while the phone is
// still sending where the baseline flushes after its last write; a saving
// path that costs much beyond the disk's own work falls under 0.7. The two
// take turns beside one session streaming the test pattern, as a phone
// sending a file while it streams has it, so a busy machine loads both
// alike; each also runs alone.
#include "bench/BenchLength.hpp"
#include "host/app/StandardServices.hpp"
#include "bench/BenchServices.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/UniqueFd.hpp"
#include "kit/protocol/messages/FileChunk.hpp"
#include "kit/protocol/messages/FileTransfer.hpp"
#include "platform/system/JournalLogWriter.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

using namespace vel;
using namespace vel::testing;

namespace {

// About 200 MB, in the phone's own chunk size.
constexpr std::int64_t chunkCount = 763;
constexpr std::int64_t fileSize = chunkCount * FileChunk::size;
// As a phone does, the sender keeps a bounded backlog on its connection and
// tops it up as it drains, rather than sealing the whole file at once: a
// stand-in that held 200 MB of sealed chunks would spend its time faulting
// in fresh memory beside the host it measures. It seals one chunk a turn of
// its queue, so the connection's writes go on between them, and its backlog
// is deeper and topped up sooner than a phone on Wi-Fi needs, so it keeps
// up at loopback speed; a deeper one only leaves the chunks it sends
// colder.
constexpr std::int64_t sendBacklog = 4 << 20;
constexpr double sendPollInterval = 0.00025;

struct FileBench {
    TempFolder folder;
    BenchQueues queues;
    SerialQueue phones{"phones"};
    std::shared_ptr<HostEngine> engine;
    std::unique_ptr<TestPhone> phone;
    std::uint32_t nextID = 1;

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

    // The offer, the chunks and the end of file `id`, each chunk carrying
    // `piece`, sent from the phone's queue.
    void sendFile(std::uint32_t id, const Bytes& piece) {
        phone->sendJSON(MessageType::fileOffer, FileOffer{id, "bench.bin", fileSize});
        auto chunk = std::make_shared<const Bytes>(FileChunk::encode(id, piece));
        phones.async([&queue = phones, channel = phone->channel, id, chunk] { sendChunks(queue, channel, id, chunk, 0); });
    }

private:
    // On the phone's queue; stops when the channel has closed.
    static void sendChunks(SerialQueue& queue, const std::shared_ptr<SecureChannel>& channel, std::uint32_t id,
                           const std::shared_ptr<const Bytes>& chunk, std::int64_t sent) {
        if (channel->isClosed()) return;
        if (sent == chunkCount) {
            channel->sendOnQueue(MessageType::fileEnd, FileEnd::encode(id));
            return;
        }
        const auto from = [&queue, channel, id, chunk](std::int64_t next) {
            return [&queue, channel, id, chunk, next] { sendChunks(queue, channel, id, chunk, next); };
        };
        if (channel->bytesInFlight() >= sendBacklog) {
            queue.after(seconds(sendPollInterval), from(sent));
            return;
        }
        channel->sendOnQueue(MessageType::fileChunk, *chunk);
        queue.async(from(sent + 1));
    }
};

Bytes piece() {
    Bytes bytes(static_cast<std::size_t>(FileChunk::size));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
    return bytes;
}

using Seconds = std::chrono::duration<double>;

// Seconds to write the file's bytes into `folder` with plain write() calls,
// one a chunk, and flush them; none when a call failed.
std::optional<double> writeOne(const std::filesystem::path& folder, const Bytes& data) {
    std::filesystem::create_directories(folder);
    const auto path = folder / "plain.bin";
    const auto start = std::chrono::steady_clock::now();
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file) return std::nullopt;
    for (std::int64_t n = 0; n < chunkCount; ++n) {
        for (std::size_t done = 0; done < data.size();) {
            const auto written = ::write(file.get(), data.data() + done, data.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) return std::nullopt;
            done += static_cast<std::size_t>(written);
        }
    }
    if (::fsync(file.get()) != 0 || ::close(file.release()) != 0) return std::nullopt;
    const auto seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove(path);
    return seconds;
}

// Seconds until the host has said the file is saved; none without its
// answer, or when it answered that it could not save it (a quick refusal
// would read as a fast save).
std::optional<double> saveOne(FileBench& bench, const Bytes& data) {
    const auto id = bench.nextID++;
    const auto results = bench.phone->count(MessageType::fileResult);
    const auto start = std::chrono::steady_clock::now();
    bench.sendFile(id, data);
    if (!bench.phone->waitUntil([&](const TestPhone& p) { return p.count(MessageType::fileResult) > results; },
                                std::chrono::minutes(5)))
        return std::nullopt;
    const auto seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(bench.folder.path / "Downloads");
    const auto result = bench.phone->lastJSON<FileResult>(MessageType::fileResult);
    if (!result || !result->ok) return std::nullopt;
    return seconds;
}

// Each case first writes or saves one file unmeasured: the first file of a
// run is slowed by what comes once (the page cache taken back from others,
// the session's start beside it), and the figures are about the rest.
void BM_SameBytesWrittenAndFlushed(benchmark::State& state) {
    TempFolder folder;
    const auto data = piece();
    if (!writeOne(folder.path / "Downloads", data)) return state.SkipWithError("cannot write the file");
    for (auto _ : state) {
        const auto seconds = writeOne(folder.path / "Downloads", data);
        if (!seconds) return state.SkipWithError("cannot write the file");
        state.SetIterationTime(*seconds);
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

void BM_FileSavedToDownloads(benchmark::State& state) {
    FileBench bench;
    const auto data = piece();
    if (!saveOne(bench, data)) return state.SkipWithError("the file was not saved");
    for (auto _ : state) {
        const auto seconds = saveOne(bench, data);
        if (!seconds) return state.SkipWithError("the file was not saved");
        state.SetIterationTime(*seconds);
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

// Each iteration writes the bytes plainly once and saves one file from the
// phone, which of the two goes first changing every time; the figure is the
// saved transfer's rate over the plain writes'.
void BM_FileSavedBesideSameBytesWritten(benchmark::State& state) {
    FileBench bench;
    const auto data = piece();
    if (!writeOne(bench.folder.path / "Downloads", data)) return state.SkipWithError("cannot write the file");
    if (!saveOne(bench, data)) return state.SkipWithError("the file was not saved");
    double writing = 0;
    double saving = 0;
    bool writeFirst = true;
    for (auto _ : state) {
        std::optional<double> written, saved;
        for (const bool writeNow : {writeFirst, !writeFirst}) {
            if (writeNow) {
                written = writeOne(bench.folder.path / "Downloads", data);
                if (!written) return state.SkipWithError("cannot write the file");
            } else {
                saved = saveOne(bench, data);
                if (!saved) return state.SkipWithError("the file was not saved");
            }
        }
        writing += *written;
        saving += *saved;
        state.SetIterationTime(*written + *saved);
        writeFirst = !writeFirst;
    }
    const auto bytes = double(state.iterations()) * double(fileSize);
    state.counters["written_MBps"] = bytes / writing / 1e6;
    state.counters["saved_MBps"] = bytes / saving / 1e6;
    state.counters["saved_vs_written"] = writing / saving;
}

}  // namespace

BENCHMARK(BM_SameBytesWrittenAndFlushed)->Iterations(benchLength(3, 1))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileSavedToDownloads)->Iterations(benchLength(3, 1))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileSavedBesideSameBytesWritten)->Iterations(benchLength(3, 1))->UseManualTime()->Unit(benchmark::kMillisecond);
