/*
 * Drives AudioPlayback with 10 ms tone blocks against a fake output, then checks the log of device
 * calls, the number of queued buffers and the seconds still waiting. The tests never sleep:
 * buffers count as heard when a test calls hear(). The cases follow the account of queued time
 * through filling, running dry, a format change, a stop, a failing device and the end of the
 * playback itself.
 */
#include "host/media/TestPatternGenerator.hpp"
#include "kit/media/AudioPlayback.hpp"
#include "platform/audio/FakeAudioOutput.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

PcmBuffer block(double rate = 48000) {
    // A hundredth of the rate is 10 ms at either rate used here: 480 frames at 48000, 441 at
    // 44100. Queued seconds are therefore the number of blocks times 0.01.
    return std::move(*TestPatternGenerator::tone(rate, static_cast<std::int64_t>(rate / 100), 440, 0));
}

struct PlaybackFixture : ::testing::Test {
    std::shared_ptr<FakeAudioOutput> output = std::make_shared<FakeAudioOutput>();
    AudioPlayback playback{output};

    std::size_t count(const std::string& entry) const {
        return static_cast<std::size_t>(std::count(output->log.begin(), output->log.end(), entry));
    }
};

TEST_F(PlaybackFixture, WaitsForTheReserveAndDropsBeyondTheLimit) {
    for (int i = 0; i < 3; ++i) playback.enqueue(block());
    EXPECT_FALSE(output->playing);
    playback.enqueue(block());  // 0.04 s queued
    EXPECT_TRUE(output->playing);
    EXPECT_EQ(output->log, (std::vector<std::string>{"connect", "start", "play"}));
    // Four blocks are queued already, so i from 4 to 16 makes 17 calls in all.
    for (int i = 4; i < 17; ++i) playback.enqueue(block());
    EXPECT_EQ(output->queued(), 16u) << "the 17th buffer, with 0.16 s waiting, is dropped";
    EXPECT_NEAR(playback.queuedSeconds(), 0.16, 1e-9);
}

TEST_F(PlaybackFixture, RunningDryWaitsForANewReserve) {
    for (int i = 0; i < 4; ++i) playback.enqueue(block());
    output->hear(4);
    EXPECT_EQ(playback.queuedSeconds(), 0);
    // Three blocks make 0.03 s, short of the 0.04 s reserve, so "play" is not logged again until
    // the fourth.
    for (int i = 0; i < 3; ++i) playback.enqueue(block());
    EXPECT_EQ(count("play"), 1u);
    playback.enqueue(block());
    EXPECT_EQ(count("play"), 2u);
    EXPECT_EQ(count("start"), 1u) << "the device still runs";
}

TEST_F(PlaybackFixture, NewFormatReconnectsAndStartsOver) {
    for (int i = 0; i < 5; ++i) playback.enqueue(block());
    playback.enqueue(block(44100));
    EXPECT_EQ(count("connect"), 2u);
    EXPECT_EQ(output->connectedFormat->sampleRate, 44100);
    EXPECT_NEAR(playback.queuedSeconds(), 0.01, 1e-9);
    EXPECT_FALSE(output->playing);
    // Handlers of the forgotten buffers would not be run; the account starts
    // from the new buffer only.
    for (int i = 0; i < 3; ++i) playback.enqueue(block(44100));
    EXPECT_TRUE(output->playing);
}

TEST_F(PlaybackFixture, StopKeepsTheConnection) {
    for (int i = 0; i < 4; ++i) playback.enqueue(block());
    playback.stop();
    EXPECT_EQ(playback.queuedSeconds(), 0);
    for (int i = 0; i < 4; ++i) playback.enqueue(block());
    EXPECT_EQ(count("connect"), 1u);
    EXPECT_EQ(count("start"), 2u) << "the stopped device is started again";
    EXPECT_TRUE(output->playing);
}

TEST_F(PlaybackFixture, AFailedDeviceIsTriedAgainAtTheNextReserve) {
    output->deviceWorks = false;
    for (int i = 0; i < 4; ++i) playback.enqueue(block());
    output->hear(4);  // a failing device gives the buffers back as done
    for (int i = 0; i < 4; ++i) playback.enqueue(block());
    EXPECT_EQ(count("start"), 2u);
}

TEST(PlaybackLifetime, HandlersAfterThePlaybackIsGoneDoNothing) {
    auto output = std::make_shared<FakeAudioOutput>();
    {
        AudioPlayback playback(output);
        playback.enqueue(block());
    }
    // The test still holds the output, so the queued block can finish after its playback was
    // destroyed. Getting past this call without a crash is the whole check.
    output->hear(1);
    SUCCEED();
}

}  // namespace
}  // namespace vel
