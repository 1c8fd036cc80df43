// The payloads that travel most: the phone's hello (again on every settings
// change) and input events (many per frame). Each codec runs beside a
// baseline that only copies the same bytes, so the ratio shows what the
// coding itself costs.
#include "kit/protocol/messages/ClientInfo.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

#include <benchmark/benchmark.h>

#include <vector>

using namespace vel;

namespace {

// Fixed samples feed two trios of benchmarks: one ClientInfo as JSON through VelJSON, and 64 input
// events through InputEvent's own encoded and decode. In each trio the copy and the decode start
// from payloads encoded before the timed loop, while the encode builds them inside it. The first
// trio reports bytes per second and the second events per second, so rates compare within a trio,
// not across the two.
ClientInfo sampleClient() {
    return {.deviceName = "Ada's Phone",
            .viewportWidth = 390,
            .viewportHeight = 844,
            .path = PathKind::lan,
            .quality = StreamQuality::high,
            .audio = true,
            .clipboard = true,
            .appVersion = "1.4.2",
            .displayID = 1,
            .lowPower = false,
            .purpose = SessionPurpose::stream,
            .frameRate = FrameRate::fps60,
            .maxFPS = 120,
            .localPointer = true,
            .zoom = 1.0,
            .largerText = false,
            .phoneShape = false};
}

// A trackpad-heavy minute compressed into 64 events.
std::vector<InputEvent> sampleBatch() {
    std::vector<InputEvent> events;
    for (int i = 0; i < 64; ++i) {
        // Eight rounds of eight give 24 MoveBy events and 8 each of Scroll, Key, Button, MoveTo
        // and Text. Changing the mix changes what the batch results mean.
        switch (i % 8) {
            case 0: case 1: case 2: events.emplace_back(InputEvent::MoveBy{0.75f * i, -0.5f * i}); break;
            case 3: events.emplace_back(InputEvent::Scroll{0, -3.5f, ScrollPhase::changed}); break;
            // i is 4, 12, 20 and so on here, so the flag alternates: true for 4 and 20, false for
            // 12 and 28.
            case 4: events.emplace_back(InputEvent::Key{static_cast<std::uint16_t>(i), i % 16 == 4}); break;
            case 5: events.emplace_back(InputEvent::Button{MouseButton::left, true}); break;
            case 6: events.emplace_back(InputEvent::MoveTo{0.25f, 0.75f}); break;
            default: events.emplace_back(InputEvent::Text{"hello"}); break;
        }
    }
    return events;
}

std::vector<Bytes> encodedBatch() {
    std::vector<Bytes> out;
    for (const auto& e : sampleBatch()) out.push_back(e.encoded());
    return out;
}

void ClientInfo_Baseline_Copy(benchmark::State& state) {
    const Bytes bytes = VelJSON::encode(sampleClient());
    for (auto _ : state) {
        Bytes copy = bytes;
        // Exposing the pointer and then clobbering memory makes the compiler treat the copied
        // bytes as read. Without the pair it could drop the copy and time an empty loop.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void ClientInfo_Encode(benchmark::State& state) {
    const ClientInfo info = sampleClient();
    // Known only once something is encoded, so the loop keeps the latest value. The same info is
    // encoded on each pass, which lets one size stand for them all.
    std::size_t size = 0;
    for (auto _ : state) {
        Bytes bytes = VelJSON::encode(info);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void ClientInfo_Decode(benchmark::State& state) {
    const Bytes bytes = VelJSON::encode(sampleClient());
    for (auto _ : state) {
        auto info = VelJSON::decode<ClientInfo>(bytes);
        benchmark::DoNotOptimize(info);
    }
    // Counts the JSON bytes read, the same figure the copy baseline uses, so the two rates divide
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void InputBatch64_Baseline_Copy(benchmark::State& state) {
    const auto payloads = encodedBatch();
    for (auto _ : state) {
        std::vector<Bytes> copy;
        // All three batch benchmarks reserve up front, so regrowing the outer vector does not blur
        // the ratio between them.
        copy.reserve(payloads.size());
        // Copies payload by payload, not as one block, so the baseline carries the same per-event
        // handling as the codecs.
        for (const auto& p : payloads) copy.push_back(p);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * payloads.size()));
}

void InputBatch64_Encode(benchmark::State& state) {
    const auto events = sampleBatch();
    for (auto _ : state) {
        std::vector<Bytes> out;
        out.reserve(events.size());
        for (const auto& e : events) out.push_back(e.encoded());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // One iteration counts as 64 items, so the time per event is the reported iteration time
    // divided by 64.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}

void InputBatch64_Decode(benchmark::State& state) {
    const auto payloads = encodedBatch();
    for (auto _ : state) {
        std::vector<InputEvent> out;
        out.reserve(payloads.size());
        for (const auto& p : payloads) out.push_back(InputEvent::decode(p));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * payloads.size()));
}

}  // namespace

BENCHMARK(ClientInfo_Baseline_Copy);
BENCHMARK(ClientInfo_Encode);
BENCHMARK(ClientInfo_Decode);
BENCHMARK(InputBatch64_Baseline_Copy);
BENCHMARK(InputBatch64_Encode);
BENCHMARK(InputBatch64_Decode);
