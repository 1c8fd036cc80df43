// Loopback throughput of 256 KiB frames through two framed connections,
// beside a plain Asio socket pair moving the same bytes.
#include "bench/BenchLength.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "kit/protocol/transport/TcpTransport.hpp"

#include <asio/read.hpp>
#include <asio/write.hpp>
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

using namespace vel;
using vel::testing::benchLength;

namespace {

constexpr std::size_t payloadSize = 256 * 1024;
// About 1 MiB queued at a time, as a paced video sender keeps it.
constexpr std::size_t framesPerBatch = 4;
constexpr std::size_t batchBytes = framesPerBatch * (payloadSize + 4);

// Counts bytes on the receiving queue; the benchmark thread waits for a
// batch to be complete.
// The waiter is woken only once its total is reached, so both sides pay
// the same for being watched.
struct Counter {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t bytes = 0;
    std::size_t target = 0;

    void add(std::size_t count) {
        std::lock_guard lock(mutex);
        bytes += count;
        if (bytes >= target) changed.notify_all();
    }
    void waitFor(std::size_t total) {
        std::unique_lock lock(mutex);
        target = total;
        changed.wait(lock, [&] { return bytes >= total; });
    }
};

void framedLoopback(benchmark::State& state, bool handOver) {
    SerialQueue senderQueue("bench.send");
    SerialQueue receiverQueue("bench.receive");
    asio::ip::tcp::acceptor acceptor(receiverQueue.context(), {asio::ip::make_address("127.0.0.1"), 0});
    Counter counter;
    std::shared_ptr<FramedConnection> sender, receiver;
    senderQueue.sync([&] {
        sender = FramedConnection::dial(senderQueue, "127.0.0.1", acceptor.local_endpoint().port());
        sender->start();
    });
    auto socket = acceptor.accept();
    receiverQueue.sync([&] {
        receiver = FramedConnection::make(TcpTransport::accepted(std::move(socket)), receiverQueue);
        receiver->setOnFrame([&](Bytes payload) { counter.add(payload.size() + 4); });
        receiver->start();
    });
    const Bytes payload(payloadSize, 0xA5);
    std::size_t expected = 0;
    for (auto _ : state) {
        if (handOver) {
            // As a channel does: each record is made on the queue and
            // handed over, so the connection sends it without a copy.
            senderQueue.async([&] {
                for (std::size_t i = 0; i < framesPerBatch; ++i) sender->sendFrame(Bytes(payload));
            });
        } else {
            senderQueue.async([&] {
                for (std::size_t i = 0; i < framesPerBatch; ++i) sender->sendFrame(payload);
            });
        }
        expected += batchBytes;
        counter.waitFor(expected);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(expected));
    senderQueue.sync([&] { sender.reset(); });
    receiverQueue.sync([&] {
        receiver.reset();
        acceptor.close();
    });
}

// Writes one prepared buffer again and again, one write at a time.
struct PlainWriter {
    asio::ip::tcp::socket& socket;
    Bytes frame;
    std::size_t remaining = 0;
    bool writing = false;

    void writeNext() {
        writing = remaining > 0;
        if (!writing) return;
        --remaining;
        asio::async_write(socket, asio::buffer(frame), [this](const asio::error_code& error, std::size_t) {
            writing = false;
            if (!error) writeNext();
        });
    }
};

// The same bytes over two plain sockets: whole buffers written, read into
// one reused buffer, nothing parsed.
void plainAsioLoopback(benchmark::State& state) {
    SerialQueue senderQueue("bench.send");
    SerialQueue receiverQueue("bench.receive");
    asio::ip::tcp::acceptor acceptor(receiverQueue.context(), {asio::ip::make_address("127.0.0.1"), 0});
    asio::ip::tcp::socket sender(senderQueue.context());
    sender.connect(acceptor.local_endpoint());
    auto receiver = acceptor.accept();
    Counter counter;
    Bytes readBuffer(FramedConnection::receiveSize);
    std::function<void()> readMore = [&] {
        receiver.async_read_some(asio::buffer(readBuffer), [&](const asio::error_code& error, std::size_t count) {
            if (error) return;
            counter.add(count);
            readMore();
        });
    };
    receiverQueue.sync([&] { readMore(); });
    PlainWriter writer{sender, Bytes(payloadSize + 4, 0xA5)};
    std::size_t expected = 0;
    for (auto _ : state) {
        senderQueue.async([&] {
            writer.remaining += framesPerBatch;
            if (!writer.writing) writer.writeNext();
        });
        expected += batchBytes;
        counter.waitFor(expected);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(expected));
    senderQueue.sync([&] { sender.close(); });
    receiverQueue.sync([&] {
        receiver.close();
        acceptor.close();
    });
}

}  // namespace

BENCHMARK(plainAsioLoopback)->Name("baseline/plainAsioLoopback256KiB")->UseRealTime()->MinTime(benchLength(2.0, 0.01));
BENCHMARK_CAPTURE(framedLoopback, copied, false)
    ->Name("FramedConnection/loopback256KiBFrames/copiedPayload")
    ->UseRealTime()
    ->MinTime(benchLength(2.0, 0.01));
BENCHMARK_CAPTURE(framedLoopback, handedOver, true)
    ->Name("FramedConnection/loopback256KiBFrames/handedOverPayload")
    ->UseRealTime()
    ->MinTime(benchLength(2.0, 0.01));
