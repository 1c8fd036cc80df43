// How long a picture spends in the host: from its capture time to the
// moment its sealed video frame is handed to the socket, through the real
// engine (hop to the engine queue, encoder worker, packetizer, flow control,
// sealing) at 1920×1080 and 60 frames a second, with a phone reading over
// loopback TCP. Beside it, the baseline: the same pictures through the
// encoder alone, from encode() to its output. The two run in turns of two
// seconds within one run, so a busy machine loads both alike. Each reports
// how many of its pictures it dropped, and p50 and p99 over the pictures
// that arrived.
#include "bench/BenchLength.hpp"
#include "bench/BenchServices.hpp"
#include "bench/LatencyCounters.hpp"
#include "host/media/FakeMediaSource.hpp"
#include "kit/base/Log.hpp"
#include "platform/system/JournalLogWriter.hpp"
#include "kit/media/decoding/H264Decoder.hpp"
#include "kit/media/H264Depacketizer.hpp"
#include "host/media/TestPatternGenerator.hpp"
#include "kit/media/VelClock.hpp"
#include "tests/support/PatternCounter.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <mutex>
#include <thread>

using namespace vel;
using namespace vel::testing;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int rate = 60;
const int measured = benchLength(600, 30);  // ten seconds at 60 fps

using Clock = std::chrono::steady_clock;

// Sixty different pictures of the test pattern, painted beforehand so the
// painting is not part of what is measured.
std::vector<std::shared_ptr<const PixelBuffer>> pictures() {
    TestPatternGenerator generator(width, height);
    std::vector<std::shared_ptr<const PixelBuffer>> result;
    for (int i = 0; i < rate; ++i) result.push_back(generator.nextFrame());
    return result;
}

// Hands the engine's source a picture on a queue of its own, as a capture
// does, and remembers when each was captured.
class PacedCapture {
public:
    explicit PacedCapture(std::shared_ptr<FakeMediaSource> source) : source_(std::move(source)) {}

    void capture(std::shared_ptr<const PixelBuffer> picture) {
        queue_.async([this, picture = std::move(picture)] {
            const auto now = VelClock::nowMicros();
            {
                std::lock_guard lock(mutex_);
                captured_.push_back(now);
            }
            source_->deliver(picture, static_cast<std::int64_t>(now));
        });
    }
    std::vector<std::uint64_t> captured() {
        queue_.sync([] {});
        std::lock_guard lock(mutex_);
        return captured_;
    }

private:
    std::shared_ptr<FakeMediaSource> source_;
    SerialQueue queue_{"bench.capture"};
    std::mutex mutex_;
    std::vector<std::uint64_t> captured_;
};

// Notes when each whole frame is handed to the socket (the send that
// carries a completion; a length prefix goes without one).
struct SendTimes {
    std::mutex mutex;
    std::vector<std::uint64_t> times;
};

class TimedTransport final : public Transport {
public:
    TimedTransport(std::unique_ptr<Transport> inner, std::shared_ptr<SendTimes> times)
        : inner_(std::move(inner)), times_(std::move(times)) {}
    void start(StartHandler handler) override { inner_->start(std::move(handler)); }
    void receive(std::span<std::uint8_t> into, ReceiveHandler handler) override {
        inner_->receive(into, std::move(handler));
    }
    void send(Bytes bytes, SendHandler handler) override {
        if (handler) {
            std::lock_guard lock(times_->mutex);
            times_->times.push_back(VelClock::nowMicros());
        }
        inner_->send(std::move(bytes), std::move(handler));
    }
    void cancel() override { inner_->cancel(); }
    bool isLocalLink() const override { return inner_->isLocalLink(); }

private:
    std::unique_ptr<Transport> inner_;
    std::shared_ptr<SendTimes> times_;
};

class TimedListener final : public ConnectionListener {
public:
    TimedListener(std::unique_ptr<ConnectionListener> inner, std::shared_ptr<SendTimes> times)
        : inner_(std::move(inner)), times_(std::move(times)) {}
    void start(Handlers handlers) override {
        auto connection = std::move(handlers.connection);
        handlers.connection = [connection, times = times_](std::unique_ptr<Transport> transport, std::string address) {
            connection(std::make_unique<TimedTransport>(std::move(transport), times), std::move(address));
        };
        inner_->start(std::move(handlers));
    }

private:
    std::unique_ptr<ConnectionListener> inner_;
    std::shared_ptr<SendTimes> times_;
};

// Per picture, its milliseconds from capture to leaving; none for one that
// never left.
using Latencies = std::vector<std::optional<double>>;

// Calls `capture(i)` for i = 0 … count-1 at the frame rate, on absolute deadlines.
template <typename F>
void paced(int count, F capture) {
    const auto period = std::chrono::nanoseconds(1'000'000'000 / rate);
    auto next = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(next);
        capture(i);
        next += period;
    }
}

// The engine with a paired phone streaming the whole picture.
struct EngineSide {
    TempFolder folder;
    BenchQueues queues;
    SerialQueue phones{"phones"};
    std::shared_ptr<FakeMediaSource> source = std::make_shared<FakeMediaSource>(queues.queue);
    PacedCapture capture{source};
    std::shared_ptr<SendTimes> sends = std::make_shared<SendTimes>();
    std::shared_ptr<HostEngine> engine;
    std::unique_ptr<TestPhone> phone;
    std::size_t frames = 0;  // video frames the phone has had
    std::size_t measuredFrom = 0;  // captures before this were not measured

    bool open(const std::vector<std::shared_ptr<const PixelBuffer>>& pictures) {
        auto s = benchServices(queues, folder.path, source);
        s.makeListener = [sends = sends](Queue& q, std::uint16_t port) -> std::unique_ptr<ConnectionListener> {
            return std::make_unique<TimedListener>(makeTcpConnectionListener(q, port), sends);
        };
        HostConfig config;
        config.port = 0;
        queues.main->sync([&] {
            engine = HostEngine::create(config, std::move(s));
            engine->start();
        });
        std::uint16_t port = 0;
        bool warm = false;
        while (port == 0 || !warm) {
            queues.queue->sync([&] {
                port = engine->listenerPort();
                warm = engine->encoderWarmUpFinished();
            });
        }
        const auto deviceID = VelCrypto::newID();
        const auto secret = VelCrypto::newSecret();
        pairBenchPhone(*engine, *queues.queue, deviceID, secret);
        phone = TestPhone::dial(phones, port, deviceID, "Bench Phone");
        phone->startSession(secret);
        auto info = phone->clientInfo();
        info.viewportWidth = width;  // a phone that asks for the whole picture
        info.viewportHeight = height;
        info.quality = StreamQuality::balanced;
        phone->sendJSON(MessageType::clientHello, info);
        if (!phone->waitFor(MessageType::hostInfo)) return false;
        // The encoder is made with the first picture.
        capture.capture(pictures[0]);
        if (!phone->waitFor(MessageType::videoFrame)) return false;
        frames = 1;
        measuredFrom = 1;
        return true;
    }
    ~EngineSide() {
        phone.reset();
        if (engine) queues.main->sync([&] { queues.queue->sync([&] { engine.reset(); }); });
    }

    void run(const std::vector<std::shared_ptr<const PixelBuffer>>& pictures, int count, int& next) {
        paced(count, [&](int) { capture.capture(pictures[static_cast<std::size_t>(next++) % pictures.size()]); });
        // Whatever is still on its way arrives within a few frames' time.
        frames += static_cast<std::size_t>(count);
        phone->waitUntil([&](const TestPhone& p) { return p.count(MessageType::videoFrame) >= frames; },
                         std::chrono::milliseconds(500));
        frames = phone->count(MessageType::videoFrame);
    }

    // Each picture's time from capture to the socket: every video frame is
    // decoded, its test-pattern number names the picture it came from.
    Latencies latencies(std::size_t pictureCount) {
        const auto messages = phone->messages();
        const auto captured = capture.captured();
        std::vector<std::uint64_t> sent;
        {
            std::lock_guard lock(sends->mutex);
            sent = sends->times;
        }
        Latencies result(captured.size() - measuredFrom);
        H264Depacketizer depacketizer;
        H264Decoder decoder;
        std::optional<std::int64_t> counter;
        decoder.onImage = [&](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
            counter = patternCounterOf(*image);
        };
        std::size_t next = 0;  // the first capture a frame may still come from
        for (std::size_t m = 0; m < messages.size() && m + 1 < sent.size(); ++m) {
            if (messages[m].first != MessageType::videoFrame) continue;
            counter.reset();
            if (auto sample = depacketizer.sampleBuffer(VideoFrame::decode(messages[m].second), true)) {
                decoder.decode(*sample);
            }
            if (!counter) continue;
            // The earliest capture after the last one matched that showed this
            // picture and was captured before the frame left.
            for (std::size_t k = next; k < captured.size(); ++k) {
                if (std::int64_t(k % pictureCount) != *counter || captured[k] > sent[m + 1]) continue;
                if (k >= measuredFrom) result[k - measuredFrom] = double(sent[m + 1] - captured[k]) / 1e3;
                next = k + 1;
                break;
            }
        }
        return result;
    }
};

// The baseline: the same pictures at the same pace into the encoder alone,
// which has encoded one picture before, as the engine's has.
struct EncoderSide {
    H264Encoder encoder{{width, height, rate, 6'220'800}};
    std::mutex mutex;
    std::vector<std::uint64_t> handed, out;

    explicit EncoderSide(const std::vector<std::shared_ptr<const PixelBuffer>>& pictures) {
        handed.assign(std::size_t(measured) + 1, 0);
        out.assign(std::size_t(measured) + 1, 0);
        encoder.setOnEncoded([this](H264Sample sample) {
            std::lock_guard lock(mutex);
            out.at(static_cast<std::size_t>(sample.presentationTimeMicros)) = VelClock::nowMicros();
        });
        encoder.encode(pictures[0], 0);
        encoder.flush();
    }
    ~EncoderSide() { encoder.invalidate(); }

    void run(const std::vector<std::shared_ptr<const PixelBuffer>>& pictures, int count, int& next) {
        paced(count, [&](int) {
            const auto i = static_cast<std::size_t>(++next);
            {
                std::lock_guard lock(mutex);
                handed[i] = VelClock::nowMicros();
            }
            encoder.encode(pictures[i % pictures.size()], static_cast<std::int64_t>(i));
        });
        encoder.flush();
    }

    Latencies latencies() {
        std::lock_guard lock(mutex);
        Latencies result;
        for (std::size_t i = 1; i <= std::size_t(measured); ++i) {
            result.push_back(out[i] != 0 ? std::optional(double(out[i] - handed[i]) / 1e3) : std::nullopt);
        }
        return result;
    }
};

void BM_HostLatency_BesideEncoderAlone_1080p60(benchmark::State& state) {
    Log::setWriter(std::make_shared<JournalLogWriter>());
    const auto frames = pictures();
    constexpr int turns = 5;
    const int perTurn = measured / turns;
    for (auto _ : state) {
        EngineSide host;
        if (!host.open(frames)) {
            state.SkipWithError("the phone got no stream");
            break;
        }
        EncoderSide alone(frames);
        int hostNext = 1, aloneNext = 0;
        // Turns alternate which side goes first.
        for (int turn = 0; turn < turns; ++turn) {
            if (turn % 2 == 0) {
                alone.run(frames, perTurn, aloneNext);
                host.run(frames, perTurn, hostNext);
            } else {
                host.run(frames, perTurn, hostNext);
                alone.run(frames, perTurn, aloneNext);
            }
        }
        latencyCounters(state, "host_", latencyFigures(host.latencies(frames.size())));
        latencyCounters(state, "alone_", latencyFigures(alone.latencies()));
    }
}

}  // namespace

BENCHMARK(BM_HostLatency_BesideEncoderAlone_1080p60)->Iterations(1)->Unit(benchmark::kSecond);
