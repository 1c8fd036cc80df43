// The key clicks are made on the phone for every key press, so one click
// must cost next to nothing. Each style (big key press, 48 kHz) runs beside a
// plain std::sin fill of a vector of the same length, so the ratio shows what
// the synthesis costs over the least a sound of that length could.
#include "kit/client/KeyClickSynth.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace vel;

namespace {

constexpr double rate = 48000;

ClickStyle styleOf(const benchmark::State& state) {
    return allClickStyles[static_cast<std::size_t>(state.range(0))];
}

void BM_Click_samples(benchmark::State& state) {
    const auto style = styleOf(state);
    state.SetLabel(std::string(rawValue(style)));
    std::int64_t variant = 0;
    for (auto _ : state) {
        auto samples = KeyClickSynth::samples(style, true, false, variant, rate);
        benchmark::DoNotOptimize(samples.data());
        variant = (variant + 1) % KeyClickSynth::variants;
    }
    state.counters["samples"] = static_cast<double>(KeyClickSynth::samples(style, true, false, 0, rate).size());
}

// The baseline: a fresh vector of the click's length filled with one sine.
void BM_Click_sinFill(benchmark::State& state) {
    const auto style = styleOf(state);
    state.SetLabel(std::string(rawValue(style)));
    const auto length = KeyClickSynth::samples(style, true, false, 0, rate).size();
    double frequency = 1000;
    for (auto _ : state) {
        std::vector<float> samples(length);
        for (std::size_t i = 0; i < length; ++i)
            samples[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
        benchmark::DoNotOptimize(samples.data());
        frequency += 1;  // so no call can be folded into the previous one
    }
    state.counters["samples"] = static_cast<double>(length);
}

// Each style's click directly after its baseline.
const bool registered = [] {
    for (std::size_t i = 0; i < allClickStyles.size(); ++i) {
        const auto arg = static_cast<std::int64_t>(i);
        benchmark::RegisterBenchmark("BM_Click_sinFill", BM_Click_sinFill)->Arg(arg);
        benchmark::RegisterBenchmark("BM_Click_samples", BM_Click_samples)->Arg(arg);
    }
    return true;
}();

}  // namespace
