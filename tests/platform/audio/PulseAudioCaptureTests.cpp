/*
 * Plays a 1 kHz tone into a null sink with pacat and checks that PulseAudioCapture, listening to
 * that sink's monitor, delivers it in the expected format. A second test points PULSE_SERVER at a
 * socket that does not exist and expects a single failure and no sound. Blocks come in through a
 * callback, so the first test collects them under a mutex and waits on a condition variable until
 * the tone can be recognised.
 */
#include "platform/audio/PulseAudioCapture.hpp"

#include "tests/support/Inbox.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <unistd.h>

namespace vel {
namespace {

bool onCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// Strength of one frequency in the samples (Goertzel), normalised.
double strength(const std::vector<float>& samples, double frequency) {
    const double w = 2 * std::numbers::pi * frequency / PulseAudioCapture::sampleRate;
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The root is the size of the Fourier sum at this frequency. Divided by the sample count, a
    // sine of amplitude A gives about A / 2, so the 0.5 tone played below comes out near 0.25,
    // well over the 0.1 asked for.
    return std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / double(samples.size());
}

TEST(PulseAudioCapture, HearsAToneThatPlaysIntoAnOutput) {
    if (!std::getenv("PULSE_SERVER")) {
        // On CI a missing server is a failure, so the test cannot drop out unnoticed; elsewhere it
        // is only skipped.
        if (onCI()) FAIL() << "no PulseAudio server (run under tools/test-desktop)";
        GTEST_SKIP() << "no PulseAudio server (run under tools/test-desktop)";
    }
    // A sink of this test's own: other tests play into the default one at
    // the same time.
    const std::string sink = "velmora_capture_test_" + std::to_string(getpid());
    FILE* loaded = popen(("pactl load-module module-null-sink sink_name=" + sink + " rate=48000 channels=2").c_str(), "r");
    ASSERT_TRUE(loaded);
    char module[32] = {};
    const bool gotModule = fgets(module, sizeof module, loaded) != nullptr;
    pclose(loaded);
    ASSERT_TRUE(gotModule);
    // Declared before the capture and so destroyed after it: the sink stays until the capture has
    // gone, and it is also removed when an ASSERT leaves the test early.
    struct Unload {
        std::string module;
        ~Unload() { std::system(("pactl unload-module " + module + " >/dev/null 2>&1").c_str()); }
    } unload{std::to_string(std::atoi(module))};

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<float> left;  // the first channel of every block
    bool badBlock = false;
    testing::Inbox failures;
    PulseAudioCapture capture(
        [&](PcmBuffer block) {
            std::lock_guard lock(mutex);
            const auto& format = block.format();
            badBlock |= !(format.sampleRate == 48000 && format.channels == 2 && format.interleaved &&
                          format.sample == SampleFormat::float32 && block.frameLength() == 480);
            // Interleaved stereo keeps the first channel at the even positions: frame 3 is at
            // index 6.
            for (std::int64_t i = 0; i < block.frameLength(); ++i) left.push_back(block.floatData(0)[i * 2]);
            changed.notify_all();
        },
        [&](const std::string& why) { failures.push(why); }, sink + ".monitor");

    // A second of 1 kHz through pacat, as any program would play it.
    FILE* player = popen(("pacat --playback --raw --format=float32le --rate=48000 --channels=2 --latency-msec=20 --device=" + sink).c_str(), "w");
    ASSERT_TRUE(player);
    std::vector<float> tone(48000 * 2);
    for (std::size_t i = 0; i < tone.size() / 2; ++i) {
        tone[2 * i] = tone[2 * i + 1] = float(0.5 * std::sin(2 * std::numbers::pi * 1000 * double(i) / 48000));
    }
    fwrite(tone.data(), sizeof(float), tone.size(), player);
    // pclose waits for pacat to exit. The mutex is taken only afterwards, so blocks can be stored
    // in the meantime.
    pclose(player);

    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] {
        // Somewhere in what came, a stretch of the tone.
        for (std::size_t start = 0; start + 4800 <= left.size(); start += 2400) {
            std::vector<float> window(left.begin() + std::ptrdiff_t(start), left.begin() + std::ptrdiff_t(start + 4800));
            if (strength(window, 1000) > 0.1 && strength(window, 1500) < 0.01) return true;
        }
        return false;
    })) << left.size() << " frames heard";
    EXPECT_FALSE(badBlock);
    EXPECT_TRUE(failures.snapshot().empty());
}

TEST(PulseAudioCapture, WithoutAServerSaysSoOnce) {
    const char* previous = std::getenv("PULSE_SERVER");
    // Copied, because setenv below may invalidate the pointer that getenv returned.
    const std::string saved = previous ? previous : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/velmora/native", 1);
    testing::Inbox inbox;
    {
        PulseAudioCapture capture([&](PcmBuffer) { inbox.push("sound"); }, [&](const std::string&) { inbox.push("failure"); });
        EXPECT_TRUE(inbox.waitFor("failure"));
    }
    // Looked at after the capture is destroyed, so a second failure or a block delivered during
    // shutdown would show up too.
    EXPECT_EQ(inbox.snapshot(), std::vector<std::string>{"failure"});
    if (previous) {
        setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
}

}  // namespace
}  // namespace vel
