// Every display in one picture: two 1920 × 1080 displays side by side
// composited into 3840 × 1080, beside a plain copy of the same bytes.

#include "platform/capture/DisplayCompositor.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace vel;

// Compares joining two stored displays with a memcpy of as many bytes, and times storing one
// display by itself. Both grabs are stored before the joining loop starts, so that case measures
// composite alone. The cases report bytes per second, which keeps them comparable although the
// store case handles half as much per iteration.
constexpr int width = 1920;
constexpr int height = 1080;

// One grab at four bytes a pixel: 1920 × 1080 × 4 = 8,294,400 bytes, all set to the shade.
std::vector<std::uint8_t> screen(std::uint8_t shade) {
    return std::vector<std::uint8_t>(std::size_t(width) * height * 4, shade);
}

void BM_Composite_TwoDisplays(benchmark::State& state) {
    DisplayCompositor compositor;
    // The second display starts at x = 1920, exactly where the first ends.
    compositor.setDisplays({{0, 0, width, height}, {width, 0, width, height}}, {3840, 2160}, TimePoint{});
    const auto left = screen(0x40), right = screen(0xc0);
    compositor.store(0, left.data(), width, height, width * 4);
    compositor.store(1, right.data(), width, height, width * 4);
    for (auto _ : state) {
        auto picture = compositor.composite(TimePoint{} + std::chrono::seconds(1));
        benchmark::DoNotOptimize(picture);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(2 * width) * height * 4);
}

void BM_Composite_MemcpyBaseline(benchmark::State& state) {
    const std::size_t size = std::size_t(2 * width) * height * 4;
    const std::vector<std::uint8_t> source(size, 0x80);
    // Zero-filled here, so its memory has been touched before timing starts.
    std::vector<std::uint8_t> target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), size);
        // Nothing reads the target, so this keeps the compiler from dropping the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}

// A damaged display's grab scaled into its part (here the same size, a copy
// that also makes the picture opaque).
void BM_Composite_StoreOnePart(benchmark::State& state) {
    DisplayCompositor compositor;
    compositor.setDisplays({{0, 0, width, height}, {width, 0, width, height}}, {3840, 2160}, TimePoint{});
    const auto grab = screen(0x40);
    for (auto _ : state) {
        compositor.store(0, grab.data(), width, height, width * 4);
        benchmark::ClobberMemory();
    }
    // Counts one display, 8,294,400 bytes an iteration, against 16,588,800 for the joined picture.
    state.SetBytesProcessed(state.iterations() * std::int64_t(width) * height * 4);
}

}  // namespace

BENCHMARK(BM_Composite_TwoDisplays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Composite_MemcpyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Composite_StoreOnePart)->Unit(benchmark::kMicrosecond);
