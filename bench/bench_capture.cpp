// Screen capture on a private Xvfb, each beside its baseline in the same run:
// - a 1080p monitor to 1280×800 NV12 through the capture source, in turns
//   with xcb_shm_get_image and libyuv called directly (goal: ≥ 0.8 of its
//   rate);
// - the picture composed without an excluded cover, with 3 and 11 top-level
//   windows, in turns with the plain grab;
// - the CPU of a streaming source on a still screen for 10 s, beside the
//   idle process (goal: < 2 % of a core, no frame after the first ones);
// - how soon a still screen's picture is sharp after a full-screen change of
//   small text (SSIM ≥ 0.98 on the phone's decoded picture; goal ≤ 0.5 s,
//   at most 3 frames after the change), beside the change's own picture;
// - what a person feels: a repaint until the kit's client over loopback has
//   decoded it, through the real engine at 1920×1080 and 60 fps, p50 and p99
//   over 200 repaints (goal: p50 ≤ 25 ms), beside the capture alone.
#include "bench/BenchLength.hpp"
#include "bench/BenchServices.hpp"
#include "bench/LatencyCounters.hpp"
#include "host/engine/HostEngine.hpp"
#include "host/media/ScreenCaptureSource.hpp"
#include "kit/base/Log.hpp"
#include "platform/system/JournalLogWriter.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/media/decoding/H264Decoder.hpp"
#include "kit/media/H264Depacketizer.hpp"
#include "kit/media/encoding/H264Encoder.hpp"
#include "kit/media/VelClock.hpp"
#include "kit/media/VideoFrame.hpp"
#include "kit/protocol/pairing/FileSecretStore.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/reach/NetworkAddress.hpp"
#include "platform/network/TcpConnectionListener.hpp"
#include "platform/x11/XConnectionLock.hpp"
#include "tests/support/PictureSimilarity.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>
#include <xcb/shm.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// One private X server for the whole run, with a busy-looking desktop.
struct Desktop {
    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<X11TestClient> client;
    xcb_window_t page = 0;

    static Desktop& shared() {
        static Desktop desktop;
        return desktop;
    }
    Desktop() {
        std::string whyNot;
        server = XvfbServer::start({1920, 1080, false}, &whyNot);
        if (!server) return;
        client = std::make_unique<X11TestClient>(server->display());
        page = client->showWindow(0, 0, 1920, 1080, 0xffffff, true);
        client->paintDetail(page, 1920, 1080, 1);
    }
};

#define NEED_DESKTOP(state)                                    \
    auto& desktop = Desktop::shared();                         \
    if (!desktop.server) {                                     \
        state.SkipWithError("no private X server (Xvfb)");     \
        return;                                                \
    }

template <typename T>
T await(const std::function<void(std::function<void(T)>)>& call) {
    std::promise<T> done;
    call([&](T value) { done.set_value(std::move(value)); });
    return done.get_future().get();
}
void await(const std::function<void(std::function<void()>)>& call) {
    std::promise<void> done;
    call([&] { done.set_value(); });
    done.get_future().wait();
}

std::shared_ptr<ScreenCaptureSource> startedSource(const std::string& display, bool showsCursor = false) {
    auto source = ScreenCaptureSource::make(std::nullopt, {display});
    std::promise<std::optional<CaptureError>> started;
    source->start(60, showsCursor, false, {1280, 800}, [&](auto failure) { started.set_value(failure); });
    if (started.get_future().get()) return nullptr;
    return source;
}

// One way of getting the screen's picture at 1280×800: a call gets one.
using Grab = std::function<void()>;

// The source grabs and converts one picture a call: a reconfiguration to a
// request of the same output size redraws at once.
Grab throughSource(ScreenCaptureSource& source) {
    return [&source, flip = false]() mutable {
        flip = !flip;
        await([&](std::function<void()> done) { source.reconfigure(60, false, {1280, flip ? 801.0 : 800.0}, done); });
    };
}

// The baseline: the same pixels read through shared memory and scaled and
// converted by libyuv, on one thread with nothing around it.
class DirectGrab {
public:
    explicit DirectGrab(const std::string& display) : c_(vel::connectToX(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const int fd = memfd_create("bench", MFD_CLOEXEC);
        if (fd < 0) return;
        if (ftruncate(fd, off_t(size)) == 0) {
            void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (memory != MAP_FAILED) memory_ = static_cast<std::uint8_t*>(memory);
        }
        if (!memory_) {
            close(fd);
            return;
        }
        segment_ = xcb_generate_id(c_);
        xcb_shm_attach_fd(c_, segment_, fd, 0);  // the connection closes the descriptor
    }
    ~DirectGrab() {
        if (memory_) {
            xcb_shm_detach(c_, segment_);
            munmap(memory_, size);
        }
        vel::disconnectFromX(c_);
    }
    DirectGrab(const DirectGrab&) = delete;
    DirectGrab& operator=(const DirectGrab&) = delete;

    bool ready() const { return memory_ != nullptr; }
    void operator()() {
        std::free(xcb_shm_get_image_reply(
            c_, xcb_shm_get_image(c_, root_, 0, 0, 1920, 1080, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0), nullptr));
        libyuv::ARGBScale(memory_, 1920 * 4, 1920, 1080, scaled_.data(), 1280 * 4, 1280, 720, libyuv::kFilterBox);
        libyuv::ARGBToNV12(scaled_.data(), 1280 * 4, y_.data(), 1280, uv_.data(), 1280, 1280, 720);
    }

private:
    static constexpr std::size_t size = 1920 * 1080 * 4;
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    std::uint8_t* memory_ = nullptr;
    xcb_shm_seg_t segment_ = 0;
    std::vector<std::uint8_t> scaled_ = std::vector<std::uint8_t>(1280 * 720 * 4);
    std::vector<std::uint8_t> y_ = std::vector<std::uint8_t>(1280 * 720);
    std::vector<std::uint8_t> uv_ = std::vector<std::uint8_t>(1280 * 360);
};

// Two ways of getting the same picture take turns of a few pictures each,
// and which goes first changes every turn, so a busy machine loads both
// alike: one case after the other read 0.66 where turns read 0.89. An
// iteration is one turn of each. The counters: each one's pictures a second,
// and the second's rate over the first's as `<second>_vs_<first>`.
void grabsInTurns(benchmark::State& state, const std::string& firstName, const Grab& first,
                  const std::string& secondName, const Grab& second) {
    constexpr int perTurn = 8;
    double seconds[2] = {0, 0};
    const Grab* grabs[2] = {&first, &second};
    int leader = 0;
    for (auto _ : state) {
        double both = 0;
        for (int k : {leader, 1 - leader}) {
            const auto start = Clock::now();
            for (int i = 0; i < perTurn; ++i) (*grabs[k])();
            const double turn = std::chrono::duration<double>(Clock::now() - start).count();
            seconds[k] += turn;
            both += turn;
        }
        state.SetIterationTime(both);
        leader = 1 - leader;
    }
    const double pictures = double(state.iterations()) * perTurn;
    state.counters[firstName + "_fps"] = pictures / seconds[0];
    state.counters[secondName + "_fps"] = pictures / seconds[1];
    state.counters[secondName + "_vs_" + firstName] = seconds[0] / seconds[1];
}

void BM_CaptureSourceBesideDirectGrab_1080pTo1280x800(benchmark::State& state) {
    NEED_DESKTOP(state);
    DirectGrab direct(desktop.server->display());
    if (!direct.ready()) return state.SkipWithError("no shared memory");
    auto source = startedSource(desktop.server->display());
    if (!source) return state.SkipWithError("the source did not start");
    grabsInTurns(state, "direct", std::ref(direct), "source", throughSource(*source));
    await([&](std::function<void()> done) { source->stop(done); });
}

// The cover over everything is left out; under it, `count` top-level
// windows are composed bottom to top. Beside it, a source that leaves
// nothing out grabs the same screen whole.
void BM_ComposedWithoutCoverBesidePlainGrab(benchmark::State& state) {
    NEED_DESKTOP(state);
    X11TestClient client(desktop.server->display());
    std::vector<xcb_window_t> windows;
    const auto count = int(state.range(0));
    for (int i = 1; i < count; ++i) {  // the page is the first
        windows.push_back(client.showWindow(60 * i, 40 * i, 640, 480, 0x102030u * std::uint32_t(i), true));
    }
    const auto cover = client.showWindow(0, 0, 1920, 1080, 0x000000, true);
    auto plain = startedSource(desktop.server->display());
    auto composed = startedSource(desktop.server->display());
    if (plain && composed) {
        await([&](std::function<void()> done) { composed->excludeWindows({cover}, done); });
        grabsInTurns(state, "plain", throughSource(*plain), "composed", throughSource(*composed));
        state.counters["top_levels"] = count;
    } else {
        state.SkipWithError("the source did not start");
    }
    // The windows go whatever happened, so the next case sees the bare page.
    for (auto* source : {&plain, &composed}) {
        if (!*source) continue;
        await([&](std::function<void()> done) { (*source)->stop(done); });
        source->reset();
    }
    client.destroy(cover);
    for (auto w : windows) client.destroy(w);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void measureCpu(benchmark::State& state, std::atomic<int>* frames) {
    const auto wallStart = Clock::now();
    const double cpuStart = cpuSeconds();
    const int framesStart = frames ? frames->load() : 0;
    std::this_thread::sleep_for(benchLength<std::chrono::milliseconds>(10s, 100ms));
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    state.counters["cpu_percent_of_a_core"] = 100 * (cpuSeconds() - cpuStart) / wall;
    state.counters["frames"] = frames ? frames->load() - framesStart : 0;
}

void BM_IdleProcess_10s(benchmark::State& state) {
    for (auto _ : state) measureCpu(state, nullptr);
}

void BM_StillScreenWhileStreaming_10s(benchmark::State& state) {
    NEED_DESKTOP(state);
    std::atomic<int> frames{0};
    auto source = ScreenCaptureSource::make(std::nullopt, {desktop.server->display()});
    source->setOnVideo([&](std::shared_ptr<const PixelBuffer>, std::int64_t) { ++frames; });
    await<std::optional<CaptureError>>([&](auto done) { source->start(60, true, false, {1280, 800}, done); });
    // The start's picture and its refreshes.
    std::this_thread::sleep_for(benchLength<std::chrono::milliseconds>(1s, 100ms));
    state.counters["first_frames"] = frames.load();
    for (auto _ : state) measureCpu(state, &frames);
    await([&](std::function<void()> done) { source->stop(done); });
}

// Per try, its milliseconds; none for a try that never saw its picture.
using Latencies = std::vector<std::optional<double>>;

void report(benchmark::State& state, const Latencies& latencies) {
    const auto figures = latencyFigures(latencies);
    latencyCounters(state, "", figures);
    // A smoke run shows that the case runs; on a busy machine its one try
    // may measure nothing, which says nothing.
    if (figures.arrived == 0 && !benchSmokeRun()) state.SkipWithError("nothing measured");
}

const int repaints = benchLength(200, 3);
// Far apart in luma as well as in colour.
constexpr std::uint32_t colours[2] = {0xf08080, 0x202080};

bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 12) return false;
    }
    return true;
}

// A repaint until the capture source hands over the picture showing it.
void BM_RepaintToCaptured_1080p(benchmark::State& state) {
    NEED_DESKTOP(state);
    X11TestClient client(desktop.server->display());
    const auto window = client.showWindow(0, 0, 1920, 1080, colours[1], true);
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::uint32_t> wanted;
    Clock::time_point seen;
    auto source = ScreenCaptureSource::make(std::nullopt, {desktop.server->display()});
    source->setOnVideo([&](std::shared_ptr<const PixelBuffer> picture, std::int64_t) {
        const int luma = picture->data(0)[360 * picture->bytesPerRow(0) + 640];
        std::lock_guard lock(mutex);
        // Light red and dark blue differ clearly in luma (BT.601).
        if (wanted && (luma < 100) == (*wanted == colours[1])) {
            seen = Clock::now();
            wanted.reset();
            changed.notify_all();
        }
    });
    await<std::optional<CaptureError>>([&](auto done) { source->start(60, false, false, {1920, 1080}, done); });
    Latencies latencies;
    for (auto _ : state) {
        for (int i = 0; i < repaints; ++i) {
            const auto colour = colours[i % 2];
            {
                std::lock_guard lock(mutex);
                wanted = colour;
            }
            const auto painted = Clock::now();
            client.paint(window, colour);
            std::unique_lock lock(mutex);
            latencies.push_back(changed.wait_for(lock, 2s, [&] { return !wanted; })
                                    ? std::optional(std::chrono::duration<double, std::milli>(seen - painted).count())
                                    : std::nullopt);
            lock.unlock();
            std::this_thread::sleep_for(50ms);
        }
    }
    report(state, latencies);
    await([&](std::function<void()> done) { source->stop(done); });
    client.destroy(window);
}

// The same repaints through the real engine to the kit's own client, which
// decodes every frame.
void BM_RepaintToDecodedByThePhone_1080p60(benchmark::State& state) {
    NEED_DESKTOP(state);
    Log::setWriter(std::make_shared<JournalLogWriter>());
    X11TestClient client(desktop.server->display());
    const auto window = client.showWindow(0, 0, 1920, 1080, colours[1], true);

    TempFolder folder;
    vel::testing::BenchQueues queues;
    auto& queue = queues.queue;
    auto& main = queues.main;
    auto s = vel::testing::benchServices(queues, folder.path, ScreenCaptureSource::make(std::nullopt, {desktop.server->display()}));
    s.screenRecordingGranted = [] { return true; };
    HostConfig config;
    config.port = 0;
    config.autoApprovePairing = true;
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
        if (port == 0 || !warm) std::this_thread::sleep_for(10ms);
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<PairedHost> paired;
    bool connected = false;
    std::optional<std::uint32_t> wanted;
    Clock::time_point seen;
    auto phoneQueue = std::make_shared<SerialQueue>("velmora.client");
    auto phone = VelClient::make({VelCrypto::newID(), "Bench Phone"}, {phoneQueue, Connector::tcp(*phoneQueue)});
    auto depacketizer = std::make_shared<H264Depacketizer>();
    auto decoder = std::make_shared<H264Decoder>();
    phone->onPaired = [&](const PairedHost& host) {
        std::lock_guard lock(mutex);
        paired = host;
        changed.notify_all();
    };
    phone->onState = [&](const ClientState& s) {
        if (s.kind() != ClientState::Case::connected) return;
        std::lock_guard lock(mutex);
        connected = true;
        changed.notify_all();
    };
    phone->onVideoFrame = [&, depacketizer, decoder](const VideoFrame& frame) {
        decoder->onImage = [&](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
            const auto* p = image->data(0) + (image->height() / 2) * image->bytesPerRow(0) + (image->width() / 2) * 4;
            const std::uint32_t rgb = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            std::lock_guard lock(mutex);
            if (wanted && near(rgb, *wanted)) {
                seen = Clock::now();
                wanted.reset();
                changed.notify_all();
            }
        };
        try {
            if (auto sample = depacketizer->sampleBuffer(frame, true)) decoder->decode(*sample);
        } catch (const Error&) {
        }
    };
    phone->pair(NetworkEndpoint::hostPort("127.0.0.1", port));
    {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, 20s, [&] { return paired.has_value(); })) return state.SkipWithError("no pairing");
    }
    ClientInfo info;
    info.deviceName = "Bench Phone";
    info.viewportWidth = 1920;  // a phone that asks for the whole picture
    info.viewportHeight = 1080;
    info.appVersion = "bench";
    info.localPointer = true;
    phone->connect(*paired, ClientRoute::direct(NetworkEndpoint::hostPort("127.0.0.1", port)), info);
    {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, 20s, [&] { return connected; })) return state.SkipWithError("no session");
    }
    std::this_thread::sleep_for(benchLength<std::chrono::milliseconds>(1s, 100ms));  // the first key frame and its refreshes

    Latencies latencies;
    for (auto _ : state) {
        for (int i = 0; i < repaints; ++i) {
            const auto colour = colours[i % 2];
            {
                std::lock_guard lock(mutex);
                wanted = colour;
            }
            const auto painted = Clock::now();
            client.paint(window, colour);
            std::unique_lock lock(mutex);
            latencies.push_back(changed.wait_for(lock, 2s, [&] { return !wanted; })
                                    ? std::optional(std::chrono::duration<double, std::milli>(seen - painted).count())
                                    : std::nullopt);
            lock.unlock();
            std::this_thread::sleep_for(50ms);
        }
    }
    report(state, latencies);
    phone->disconnect(true);
    phoneQueue->sync([&] { phone.reset(); });
    main->sync([&] { queue->sync([&] { engine.reset(); }); });
    client.destroy(window);
}

// Full-screen changes of small text, captured at 1280×720, encoded at the
// balanced rate and decoded as the phone does; per change, the time until
// the decoded picture is as sharp as the screen (dropped: never within its
// second), and the frames sent.
void BM_StillScreenConvergence_720p(benchmark::State& state) {
    NEED_DESKTOP(state);
    X11TestClient client(desktop.server->display());
    const auto page = client.showWindow(0, 0, 1920, 1080, 0xffffff, true);
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, std::shared_ptr<const PixelBuffer>>> captured, decoded;
    H264Encoder encoder({1280, 720, 60, 3 * 1280 * 720});
    H264Decoder decoder;
    decoder.onImage = [&](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
        std::lock_guard lock(mutex);
        decoded.emplace_back(Clock::now(), std::move(image));
    };
    encoder.setOnEncoded([&](H264Sample sample) { decoder.decode(sample); });
    auto source = ScreenCaptureSource::make(std::nullopt, {desktop.server->display()});
    source->setOnVideo([&](std::shared_ptr<const PixelBuffer> picture, std::int64_t time) {
        {
            std::lock_guard lock(mutex);
            captured.emplace_back(Clock::now(), picture);
        }
        encoder.encode(std::move(picture), time);
    });
    await<std::optional<CaptureError>>([&](auto done) { source->start(60, false, false, {1280, 800}, done); });
    Latencies times;
    std::vector<double> firstSimilarity, framesAfter;
    for (auto _ : state) {
        for (std::uint32_t seed = 1; seed <= benchLength(20u, 1u); ++seed) {
            std::this_thread::sleep_for(1s);  // the previous change has settled
            std::size_t capturedBefore = 0, decodedBefore = 0;
            {
                std::lock_guard lock(mutex);
                capturedBefore = captured.size();
                decodedBefore = decoded.size();
            }
            const auto painted = Clock::now();
            client.paintDetail(page, 1920, 1080, seed + 100);
            std::this_thread::sleep_for(1s);
            encoder.flush();
            std::lock_guard lock(mutex);
            if (captured.size() == capturedBefore || decoded.size() == decodedBefore) continue;
            const auto screen = lumaOf(*captured.back().second);
            framesAfter.push_back(double(captured.size() - capturedBefore));
            firstSimilarity.push_back(ssim(screen, lumaOf(*decoded[decodedBefore].second), 1280, 720));
            std::optional<double> sharp;
            for (std::size_t i = decodedBefore; i < decoded.size() && !sharp; ++i) {
                if (ssim(screen, lumaOf(*decoded[i].second), 1280, 720) >= 0.98) {
                    sharp = std::chrono::duration<double, std::milli>(decoded[i].first - painted).count();
                }
            }
            times.push_back(sharp);
        }
    }
    report(state, times);
    std::sort(firstSimilarity.begin(), firstSimilarity.end());
    if (!firstSimilarity.empty()) state.counters["change_ssim_p50"] = firstSimilarity[firstSimilarity.size() / 2];
    if (!framesAfter.empty()) state.counters["frames_max"] = *std::max_element(framesAfter.begin(), framesAfter.end());
    await([&](std::function<void()> done) { source->stop(done); });
    encoder.invalidate();
    client.destroy(page);
}

}  // namespace

// The source works on its own queue: wall time is what counts.
// Each pair of grabs is timed turn by turn.
BENCHMARK(BM_CaptureSourceBesideDirectGrab_1080pTo1280x800)->Unit(benchmark::kMillisecond)->MinTime(benchLength(4.0, 0.01))->UseManualTime();
BENCHMARK(BM_ComposedWithoutCoverBesidePlainGrab)->Arg(3)->Arg(11)->Unit(benchmark::kMillisecond)->MinTime(benchLength(4.0, 0.01))->UseManualTime();
BENCHMARK(BM_IdleProcess_10s)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StillScreenWhileStreaming_10s)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StillScreenConvergence_720p)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RepaintToCaptured_1080p)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RepaintToDecodedByThePhone_1080p60)->Iterations(1)->Unit(benchmark::kSecond);
