// How long a picture spends in the host: from its capture time to the
// moment its sealed video frame is handed to the socket, through the real
// engine (hop to the engine queue, encoder worker, packetizer, flow control,
// sealing) at 1920×1080 and 60 frames a second, with a phone reading over
// loopback TCP. Beside it, the baseline: the same pictures through the
// encoder alone, from encode() to its output. Each reports p50 and p99 of
// its frames.
#include "host/engine/HostEngine.hpp"
#include "host/media/TestPatternGenerator.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/media/VelClock.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/reach/NetworkAddress.hpp"
#include "platform/network/TcpConnectionListener.hpp"
#include "platform/system/JournalLogWriter.hpp"
#include "tests/support/FakePlatform.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

using namespace vel;
using namespace vel::testing;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int rate = 60;
constexpr int measured = 600;  // ten seconds

using Clock = std::chrono::steady_clock;

// Sixty different pictures of the test pattern, painted beforehand so the
// painting is not part of what is measured.
std::vector<std::shared_ptr<const PixelBuffer>> pictures() {
    TestPatternGenerator generator(width, height);
    std::vector<std::shared_ptr<const PixelBuffer>> result;
    for (int i = 0; i < rate; ++i) result.push_back(generator.nextFrame());
    return result;
}

// Hands over pictures when the benchmark says, on a queue of its own as a
// capture does, and remembers when each was captured.
class PacedSource final : public MediaSource {
public:
    void capture(std::shared_ptr<const PixelBuffer> picture) {
        queue_.async([this, picture = std::move(picture)] {
            VideoHandler handler;
            const auto now = VelClock::nowMicros();
            {
                std::lock_guard lock(mutex_);
                last_ = picture;
                handler = onVideo_;
                captured_.push_back(now);
            }
            if (handler) handler(picture, static_cast<std::int64_t>(now));
        });
    }
    std::vector<std::uint64_t> captured() {
        std::lock_guard lock(mutex_);
        return captured_;
    }

    void setOnVideo(VideoHandler handler) override {
        std::lock_guard lock(mutex_);
        onVideo_ = std::move(handler);
    }
    void setOnAudio(AudioHandler) override {}
    std::optional<std::uint32_t> displayID() const override { return std::nullopt; }
    void setDisplayID(std::optional<std::uint32_t>) override {}
    Rect displayBounds() const override { return {0, 0, 1920, 1080}; }
    void start(std::int64_t, bool, bool, Size, StartDone done) override {
        queue_.async([done = std::move(done)] { done(std::nullopt); });
    }
    void reconfigure(std::int64_t, bool, Size, std::function<void()> done) override { queue_.async(std::move(done)); }
    void stop(std::function<void()> done) override { queue_.async(std::move(done)); }
    std::shared_ptr<const PixelBuffer> lastFrame() const override {
        std::lock_guard lock(mutex_);
        return last_;
    }
    bool showsLockScreen() const override { return false; }
    void setShowsLockScreen(bool) override {}
    void excludeWindows(std::set<std::uint32_t>, std::function<void()> done) override { queue_.async(std::move(done)); }
    void displayPreviews(std::int64_t, std::function<void(std::vector<DisplayPreview>)> done) override {
        queue_.async([done = std::move(done)] { done({}); });
    }

private:
    SerialQueue queue_{"bench.capture"};
    mutable std::mutex mutex_;
    VideoHandler onVideo_;
    std::shared_ptr<const PixelBuffer> last_;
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

void report(benchmark::State& state, std::vector<double> latencies) {
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    state.counters["max_ms"] = latencies.back();
}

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

void BM_HostLatency_1080p60(benchmark::State& state) {
    Log::setWriter(std::make_shared<JournalLogWriter>());
    const auto frames = pictures();
    for (auto _ : state) {
        TempFolder folder;
        auto queue = std::make_shared<SerialQueue>("velmora.host");
        auto main = std::make_shared<SerialQueue>("main");
        SerialQueue phones("phones");
        auto source = std::make_shared<PacedSource>();
        auto sends = std::make_shared<SendTimes>();
        HostEngine::Services s;
        s.queue = queue;
        s.main = main;
        s.defaults = std::make_shared<UserDefaults>(folder.path / "defaults.json");
        s.secretStore = std::make_shared<FileSecretStore>(folder.path / "store");
        s.machineName = [] { return std::optional<std::string>("Bench Mac"); };
        s.injector = std::make_unique<FakeInjector>();
        s.screenLock = std::make_unique<FakeScreenLocking>(std::make_shared<int>(0));
        s.makePowerAssertion = [](PowerAssertion::Kind, const std::string&) {
            return std::make_unique<FakePowerAssertion>(std::make_shared<FakePowerAssertion::Record>());
        };
        s.makeListener = [sends](Queue& q, std::uint16_t port) -> std::unique_ptr<ConnectionListener> {
            return std::make_unique<TimedListener>(makeTcpConnectionListener(q, port), sends);
        };
        s.isLocalAddress = [](const std::string& address) {
            return NetworkAddress::isLocal(std::string_view(address));
        };
        s.media = source;
        HostConfig config;
        config.port = 0;
        std::shared_ptr<HostEngine> engine;
        main->sync([&] {
            engine = HostEngine::create(config, std::move(s));
            engine->start();
        });
        std::uint16_t port = 0;
        bool warm = false;
        while (port == 0 || !warm) {
            queue->sync([&] {
                port = engine->listenerPort();
                warm = engine->encoderWarmUpFinished();
            });
        }
        const auto deviceID = VelCrypto::newID();
        const auto secret = VelCrypto::newSecret();
        engine->store().upsert({deviceID, "Bench Phone", secret, Date{}, std::nullopt});

        auto phone = TestPhone::dial(phones, port, deviceID, "Bench Phone");
        phone->startSession(secret);
        auto info = phone->clientInfo();
        info.viewportWidth = width;  // a phone that asks for the whole picture
        info.viewportHeight = height;
        info.quality = StreamQuality::balanced;
        phone->sendJSON(MessageType::clientHello, info);
        if (!phone->waitFor(MessageType::hostInfo)) state.SkipWithError("no hostInfo");
        // The encoder is made with the first picture.
        source->capture(frames[0]);
        if (!phone->waitFor(MessageType::videoFrame)) state.SkipWithError("no first frame");
        const auto skipped = source->captured().size();
        const auto before = phone->messages().size();

        paced(measured, [&](int i) { source->capture(frames[static_cast<std::size_t>(i + 1) % frames.size()]); });
        if (!phone->waitFor(MessageType::videoFrame, 1 + measured)) state.SkipWithError("frames went missing");

        // Every sealed record the host sent after its hello is one message
        // of the phone, in order; the video frames among them follow the
        // captures one for one.
        const auto messages = phone->messages();
        const auto captured = source->captured();
        std::vector<std::uint64_t> sent;
        {
            std::lock_guard lock(sends->mutex);
            sent = sends->times;
        }
        std::vector<double> latencies;
        std::size_t picture = skipped;
        for (std::size_t m = before; m < messages.size() && picture < captured.size(); ++m) {
            if (messages[m].first != MessageType::videoFrame) continue;
            latencies.push_back(double(sent.at(m + 1) - captured[picture++]) / 1e3);
        }
        if (latencies.size() != measured || sent.size() != messages.size() + 1) {
            state.SkipWithError("frames and sends do not pair up");
        } else {
            report(state, latencies);
        }
        phone.reset();
        main->sync([&] { queue->sync([&] { engine.reset(); }); });
    }
}

// The baseline: the same pictures at the same pace into the encoder alone,
// which has encoded one picture before, as the engine's has.
void BM_EncoderAlone_1080p60(benchmark::State& state) {
    const auto frames = pictures();
    for (auto _ : state) {
        H264Encoder encoder({width, height, rate, 6'220'800});
        std::mutex mutex;
        std::vector<std::uint64_t> handed(measured + 1), out(measured + 1);
        encoder.setOnEncoded([&](H264Sample sample) {
            std::lock_guard lock(mutex);
            out.at(static_cast<std::size_t>(sample.presentationTimeMicros)) = VelClock::nowMicros();
        });
        encoder.encode(frames[0], 0);
        encoder.flush();
        paced(measured, [&](int i) {
            {
                std::lock_guard lock(mutex);
                handed[static_cast<std::size_t>(i + 1)] = VelClock::nowMicros();
            }
            encoder.encode(frames[static_cast<std::size_t>(i + 1) % frames.size()], i + 1);
        });
        encoder.flush();
        encoder.invalidate();
        std::vector<double> latencies;
        for (std::size_t i = 1; i <= measured; ++i) {
            if (out[i] != 0) latencies.push_back(double(out[i] - handed[i]) / 1e3);
        }
        state.counters["dropped"] = double(measured) - double(latencies.size());
        report(state, latencies);
    }
}

}  // namespace

BENCHMARK(BM_EncoderAlone_1080p60)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HostLatency_1080p60)->Iterations(1)->Unit(benchmark::kSecond);
