// The video encoder's own costs. Each encode runs beside x264 called
// directly with the same settings on the same frames (BGRA converted to NV12
// with libyuv, then x264_encoder_encode), so the ratio shows what the
// wrapping costs: the hand-off to the worker, packaging and delivery. The
// conversion runs beside a plain copy of the same bytes.
#include "host/media/TestPatternGenerator.hpp"
#include "kit/media/encoding/H264Encoder.hpp"
#include "kit/media/encoding/X264Settings.hpp"

#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

using namespace vel;

namespace {

// The two encode benchmarks draw pictures from one cache of painted frames and settings from
// configFor, so both get identical input. BM_Encode_H264Encoder hands over a picture and blocks
// until the output callback has counted it, while BM_Encode_X264Direct converts and encodes in the
// calling thread. Both report kB/frame, so a difference in output size shows beside the times. The
// conversion pair reads the first cached 1080p picture and reports bytes per second over its BGRA
// size.
constexpr int fps = 60;
constexpr std::int64_t frameMicros = 1'000'000 / fps;
constexpr int distinctFrames = 60;

// The engine's bit rate for `auto` quality on the LAN.
H264Encoder::Config configFor(int width, int height) {
    // Four bits per pixel each second: 1920×1080 gives 8,294,400 and 2560×1600 gives 16,384,000.
    // The cast comes first so that the product is computed in 64 bits.
    return {width, height, fps, std::int64_t{width} * height * 4};
}

// A second of the test pattern: a window sliding over a gradient desktop.
const std::vector<std::shared_ptr<const PixelBuffer>>& frames(int width, int height) {
    // The returned reference outlives this lock. That holds because map entries stay put when
    // another size is added, and a filled list is not changed again.
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::vector<std::shared_ptr<const PixelBuffer>>> cache;
    std::lock_guard lock(mutex);
    auto& list = cache[{width, height}];
    if (list.empty()) {
        TestPatternGenerator generator(width, height);
        for (int i = 0; i < distinctFrames; ++i) list.push_back(generator.nextFrame());
    }
    return list;
}

void BM_Encode_H264Encoder(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto& pictures = frames(width, height);
    H264Encoder encoder(configFor(width, height));
    std::mutex mutex;
    std::condition_variable delivered;
    std::int64_t outputs = 0;
    std::int64_t bytes = 0;
    encoder.setOnEncoded([&](H264Sample sample) {
        std::lock_guard lock(mutex);
        ++outputs;
        bytes += static_cast<std::int64_t>(sample.data.size());
        delivered.notify_one();
    });
    std::int64_t n = 0;
    for (auto _ : state) {
        // Pictures repeat but timestamps keep rising: n = 60 sends picture 0 again, stamped 60 ×
        // 16,666 = 999,960.
        encoder.encode(pictures[static_cast<std::size_t>(n % distinctFrames)], n * frameMicros);
        ++n;
        std::unique_lock lock(mutex);
        // One picture is in flight at a time, so this times a full round trip, not throughput. It
        // relies on one output per picture; with fewer, the wait would not end. The predicate also
        // covers an output that arrives before the wait begins.
        delivered.wait(lock, [&] { return outputs == n; });
    }
    state.counters["kB/frame"] = static_cast<double>(bytes) / static_cast<double>(n) / 1000.0;
}

void BM_Encode_X264Direct(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto& pictures = frames(width, height);
    x264_param_t param;
    applyStreamingSettings(param, configFor(width, height));
    x264_t* encoder = x264_encoder_open(&param);
    x264_picture_t picture;
    x264_picture_alloc(&picture, X264_CSP_NV12, width, height);
    std::int64_t n = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const PixelBuffer& source = *pictures[static_cast<std::size_t>(n % distinctFrames)];
        // libyuv names ARGB by its little-endian word, so the bytes in memory are B, G, R, A,
        // matching the source. The conversion is timed here on purpose.
        libyuv::ARGBToNV12(source.data(0), source.bytesPerRow(0), picture.img.plane[0], picture.img.i_stride[0],
                           picture.img.plane[1], picture.img.i_stride[1], width, height);
        picture.i_type = n == 0 ? X264_TYPE_IDR : X264_TYPE_AUTO;
        // Here pts counts pictures (0, 1, 2), not microseconds. The increment must follow the
        // i_type line, which tests n for the first picture.
        picture.i_pts = n++;
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t out;
        bytes += x264_encoder_encode(encoder, &nals, &count, &picture, &out);
        benchmark::DoNotOptimize(nals);
    }
    state.counters["kB/frame"] = static_cast<double>(bytes) / static_cast<double>(n) / 1000.0;
    x264_picture_clean(&picture);
    x264_encoder_close(encoder);
}

void BM_Convert_BGRAToNV12(benchmark::State& state) {
    const auto& source = *frames(1920, 1080).front();
    auto target = PixelBuffer::make(PixelFormat::nv12, 1920, 1080);
    for (auto _ : state) {
        libyuv::ARGBToNV12(source.data(0), source.bytesPerRow(0), target->data(0), target->bytesPerRow(0),
                           target->data(1), target->bytesPerRow(1), 1920, 1080);
        benchmark::ClobberMemory();
    }
    // Counts source bytes, not the smaller NV12 output, so the rate compares directly with the
    // memcpy baseline.
    state.SetBytesProcessed(state.iterations() * source.bytesPerRow(0) * 1080);
}

void BM_Convert_MemcpyBaseline(benchmark::State& state) {
    const auto& source = *frames(1920, 1080).front();
    const std::size_t size = static_cast<std::size_t>(source.bytesPerRow(0)) * 1080;
    std::vector<std::uint8_t> target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(0), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

}  // namespace

// Wall time is needed because the encoding happens on a worker, which the calling thread's CPU
// time would miss.
BENCHMARK(BM_Encode_H264Encoder)->Args({1920, 1080})->Args({2560, 1600})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode_X264Direct)->Args({1920, 1080})->Args({2560, 1600})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convert_BGRAToNV12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert_MemcpyBaseline)->Unit(benchmark::kMicrosecond);
