#include "host/media/TestPatternGenerator.hpp"
#include "kit/media/AudioPlayback.hpp"
#include "platform/audio/PulseAudioOutput.hpp"
#include "platform/x11/XConnectionLock.hpp"

#include "tests/support/RequireService.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace vel {
namespace {

// The test desktop starts a private server with a null sink.
#define REQUIRE_PULSE() \
    VEL_REQUIRE_SERVICE(std::getenv("PULSE_SERVER"), "no PulseAudio server (run under tools/test-desktop)")

// Strength of one frequency in the samples (Goertzel).
double power(const std::vector<float>& samples, double frequency, double rate) {
    const double k = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s = x + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / static_cast<double>(samples.size());
}

TEST(PulseAudioOutput, PlaysTheToneIntoTheNullSink) {
    REQUIRE_PULSE();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 1};
    // Small fragments: the monitor would otherwise ask the sink for seconds
    // of latency.
    pa_buffer_attr fragments;
    fragments.maxlength = fragments.tlength = fragments.prebuf = fragments.minreq = static_cast<std::uint32_t>(-1);
    fragments.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &spec));
    int error = 0;
    pa_simple* monitor = [&] {
        const auto held = lockXConnections();  // its context reads the display, as the output's does
        return pa_simple_new(nullptr, "Velmora tests", PA_STREAM_RECORD, "@DEFAULT_MONITOR@", "monitor", &spec,
                             nullptr, &fragments, &error);
    }();
    ASSERT_TRUE(monitor) << pa_strerror(error);

    // The recorder keeps 0.3 s from the first sound it hears.
    std::vector<float> heard;
    std::atomic<bool> stopRecording = false;
    std::atomic<bool> recorded = false;
    std::thread recorder([&] {
        std::vector<float> chunk(480);
        bool sounding = false;
        while (!stopRecording && heard.size() < 48000 * 3 / 10) {
            if (pa_simple_read(monitor, chunk.data(), chunk.size() * sizeof(float), &error) < 0) return;
            for (float x : chunk) sounding = sounding || std::abs(x) > 0.01f;
            if (sounding) heard.insert(heard.end(), chunk.begin(), chunk.end());
        }
        recorded = true;
    });

    auto output = std::make_shared<PulseAudioOutput>();
    AudioPlayback playback(output);
    std::int64_t frame = 0;
    // Half a second of tone arriving as a stream does, 10 ms at a time; then
    // silence until the recorder has what it needs (an idle null sink only
    // wakes up every couple of seconds).
    auto next = std::chrono::steady_clock::now();
    const auto deadline = next + std::chrono::seconds(8);
    for (int i = 0; !recorded && std::chrono::steady_clock::now() < deadline; ++i) {
        auto block = TestPatternGenerator::tone(48000, 480, i < 50 ? 440 : 0, frame);
        frame += 480;
        playback.enqueue(std::move(*block));
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
        if (i == 50) {
            EXPECT_TRUE(output->isRunning());
        }
    }
    stopRecording = true;
    // Silence keeps the monitor delivering until the recorder has returned.
    while (!recorded && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(2)) {
        playback.enqueue(std::move(*TestPatternGenerator::tone(48000, 480, 0, 0)));
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    recorder.join();
    pa_simple_free(monitor);
    ASSERT_TRUE(recorded);
    ASSERT_GE(heard.size(), 48000u * 3 / 10);
    EXPECT_GT(power(heard, 440, 48000), 100 * power(heard, 1000, 48000));

    // Every buffer is reported heard in the end.
    const auto drainDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (playback.queuedSeconds() > 0 && std::chrono::steady_clock::now() < drainDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(playback.queuedSeconds(), 0);
}

TEST(PulseAudioOutput, WithoutAServerBuffersCountAsDone) {
    testing::TempFolder folder;
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string saved = previous ? previous : "";
    ::setenv("PULSE_SERVER", ("unix:" + (folder.path / "none").string()).c_str(), 1);
    {
        auto output = std::make_shared<PulseAudioOutput>();
        AudioPlayback playback(output);
        for (int i = 0; i < 4; ++i) playback.enqueue(std::move(*TestPatternGenerator::tone(48000, 480, 440, 0)));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (playback.queuedSeconds() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(playback.queuedSeconds(), 0);
        EXPECT_FALSE(output->isRunning());
    }
    if (previous) {
        ::setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
}

}  // namespace
}  // namespace vel
