/*
 * Runs real pictures through the H.264 encoder and, in some tests, on through packets and the
 * decoder. The encoder delivers on its own thread, so outputs are gathered behind a mutex and
 * tests wait for a count before reading them; the decoder is expected to deliver before its call
 * returns. Generated pictures contain a frame counter, which lets a test tell exactly which
 * picture came out. Presentation times are made up, so ten seconds of stream pass without waiting.
 */
#include "host/media/TestPatternGenerator.hpp"
#include "kit/media/decoding/H264Decoder.hpp"
#include "kit/media/encoding/H264Encoder.hpp"
#include "kit/media/H264Depacketizer.hpp"
#include "kit/media/H264Packetizer.hpp"
#include "kit/media/VideoError.hpp"

#include "tests/support/PatternCounter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vel {
namespace {

// Collects what the encoder delivers on its worker thread.
struct Outputs {
    // Guards the samples, which the encoder's thread appends to while the test thread reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<H264Sample> samples;

    H264Encoder::Output handler() {
        // The callback keeps a bare pointer to this object, so the object must be alive whenever
        // the encoder delivers.
        return [this](H264Sample sample) {
            std::lock_guard lock(mutex);
            samples.push_back(std::move(sample));
            changed.notify_all();
        };
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        // The condition is checked before sleeping, so outputs that arrived earlier count at once.
        // False means that the count was not reached within 10 s, which keeps a stuck encoder from
        // hanging the test.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return samples.size() >= count; });
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return samples.size();
    }
    // Returns a copy, because a reference could dangle once the lock is released and a later
    // output makes the vector grow. An index that has not arrived throws.
    H264Sample at(std::size_t i) {
        std::lock_guard lock(mutex);
        return samples.at(i);
    }
};

struct Rgb {
    int r, g, b;
};

Rgb pixel(const PixelBuffer& image, int x, int y) {
    // Rows are found by the stride in bytes, which may exceed width * 4. Pixels are stored blue,
    // green, red, hence the reversed order in the result.
    const std::uint8_t* p = image.data(0) + static_cast<std::ptrdiff_t>(y) * image.bytesPerRow(0) + x * 4;
    return {p[2], p[1], p[0]};
}

std::int64_t counterOf(const PixelBuffer& image) { return vel::testing::patternCounterOf(image); }

void expectNear(Rgb actual, Rgb expected, int tolerance) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

constexpr H264Encoder::Config config720{1280, 800, 30, 4'000'000};

TEST(VideoRoundTrip, TestPatternSurvivesEncoderPacketAndDecoder) {
    TestPatternGenerator generator(1280, 800);
    H264Encoder encoder(config720);
    Outputs outputs;
    encoder.setOnEncoded(outputs.handler());
    H264Depacketizer depacketizer;
    H264Decoder decoder;
    std::vector<std::shared_ptr<const PixelBuffer>> images;
    decoder.onImage = [&](std::shared_ptr<const PixelBuffer> image, std::int64_t) { images.push_back(std::move(image)); };

    for (std::size_t n = 0; n < 60; ++n) {
        encoder.encode(generator.nextFrame(), static_cast<std::int64_t>(n) * 33'333);
        // Each picture leaves the encoder before the next one goes in.
        ASSERT_TRUE(outputs.waitFor(n + 1)) << "frame " << n;
        ASSERT_EQ(outputs.size(), n + 1);
        // The packet gets its own time, 1000 + n, unrelated to the presentation time given to the
        // encoder.
        auto frame = H264Packetizer::frame(outputs.at(n), 1000 + n);
        ASSERT_TRUE(frame);
        if (n == 0) {
            EXPECT_TRUE(frame->isKeyframe);
            EXPECT_EQ(frame->parameterSets.size(), 2u);
            EXPECT_EQ(frame->width, 1280);
            EXPECT_EQ(frame->height, 800);
        }
        // Going through the bytes here means that the decoder is fed what a receiver would get,
        // not the sender's objects.
        const auto received = VideoFrame::decode(frame->encoded());
        EXPECT_EQ(received, *frame);
        auto sample = depacketizer.sampleBuffer(received, true);
        ASSERT_TRUE(sample);
        const std::size_t before = images.size();
        decoder.decode(*sample);
        // Exactly one image per sample, already there when decode returns: the decoder holds no
        // picture back.
        ASSERT_EQ(images.size(), before + 1) << "frame " << n;
        // The counter read from the pixels shows that this is picture n itself, neither a repeat
        // nor an earlier one.
        EXPECT_EQ(counterOf(*images.back()), static_cast<std::int64_t>(n));
        EXPECT_EQ(images.back()->width(), 1280);
    }
    EXPECT_FALSE(outputs.at(1).isKeyframe);

    // The window body (gray 0.98) and a lit counter cell (frame 59 has bit 0).
    const auto& last = *images.back();
    // The window moves with the frame number: (0.1 + 0.4 * 59 / 240) * 1280 is about 253.9. Adding
    // 0.2 * 1280 = 256 puts the sample at x = 509, inside the window.
    const double windowX = (0.1 + 0.4 * 59 / 240.0) * 1280;
    // 0.98 * 255 rounds to 250. The tolerances absorb the loss from compression and color
    // conversion.
    expectNear(pixel(last, static_cast<int>(windowX + 0.2 * 1280), 400), {250, 250, 250}, 8);
    expectNear(pixel(last, 38, 792), {255, 204, 0}, 16);
}

struct EncoderFixture : ::testing::Test {
    TestPatternGenerator generator{320, 200};
    H264Encoder encoder{H264Encoder::Config{320, 200, 30, 1'500'000}};
    Outputs outputs;
    std::int64_t time = 0;

    void SetUp() override { encoder.setOnEncoded(outputs.handler()); }
    // Encodes one picture at `time` and returns its output.
    H264Sample encodeOne(std::int64_t at) {
        // The count before encoding is also the index of the new output, which holds only while no
        // earlier picture is still on its way.
        const auto count = outputs.size();
        encoder.encode(generator.nextFrame(), at);
        // An ASSERT cannot be used in a function that returns a value. After a timeout, the lookup
        // below throws and ends the test.
        EXPECT_TRUE(outputs.waitFor(count + 1));
        return outputs.at(count);
    }
};

TEST_F(EncoderFixture, KeyFramesComeFirstOnRequestAndAfterTenSeconds) {
    EXPECT_TRUE(encodeOne(0).isKeyframe);
    EXPECT_FALSE(encodeOne(33'000).isKeyframe);
    // Two requests before one picture are answered by one key frame: the picture at 66'000 is one
    // and that at 99'000 is not.
    encoder.requestKeyframe();
    encoder.requestKeyframe();
    EXPECT_TRUE(encodeOne(66'000).isKeyframe);
    EXPECT_FALSE(encodeOne(99'000).isKeyframe);
    // Time, not the frame count, brings the next one: one picture after a
    // 10 s pause of a still screen.
    EXPECT_FALSE(encodeOne(10'065'000).isKeyframe);
    // The interval runs from the last key frame, at 66'000, and not from the start of the stream.
    // The picture before was 9'999'000 after it, just too early; this one is exactly 10'000'000
    // after it.
    EXPECT_TRUE(encodeOne(10'066'000).isKeyframe);
    // Key frames carry the parameter sets in their format; the payload has
    // no parameter sets of its own.
    const auto key = outputs.at(0);
    ASSERT_TRUE(key.format);
    EXPECT_EQ(key.format->parameterSets.size(), 2u);
    // Each unit has a four-byte big-endian length before it, and the byte after that gives its
    // type. The loop condition guarantees that all five bytes exist before they are read.
    for (std::size_t offset = 0; offset + 4 < key.data.size();) {
        const std::size_t length = (std::size_t{key.data[offset]} << 24) | (std::size_t{key.data[offset + 1]} << 16) |
                                   (std::size_t{key.data[offset + 2]} << 8) | key.data[offset + 3];
        const int type = h264::nalType(key.data[offset + 4]);
        EXPECT_NE(type, h264::nalSequenceParameterSet);
        EXPECT_NE(type, h264::nalPictureParameterSet);
        offset += 4 + length;
    }
}

TEST_F(EncoderFixture, PresentationTimeIsCarriedThrough) {
    EXPECT_EQ(encodeOne(123'456).presentationTimeMicros, 123'456);
    EXPECT_EQ(encodeOne(789'000).presentationTimeMicros, 789'000);
}

TEST_F(EncoderFixture, AfterInvalidateNothingIsEncoded) {
    encodeOne(0);
    encoder.invalidate();
    encoder.encode(generator.nextFrame(), 1);
    // Later calls on an invalidated encoder must be harmless: flush has to return although nothing
    // will be encoded.
    encoder.setBitrate(2'000'000);
    encoder.flush();
    // Leaves time for a stray output to show up, since there is no event to wait for when nothing
    // should happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(outputs.size(), 1u);
}

TEST_F(EncoderFixture, PicturesOfAnotherSizeAreDropped) {
    encodeOne(0);
    TestPatternGenerator other(640, 400);
    encoder.encode(other.nextFrame(), 1);
    // A dropped picture produces no output to wait for, so flushing is what makes the unchanged
    // count meaningful.
    encoder.flush();
    EXPECT_EQ(outputs.size(), 1u);
}

TEST_F(EncoderFixture, BitrateChangesKeepTheStreamGoing) {
    encodeOne(0);
    encoder.setBitrate(3'000'000);
    // A new bitrate must not restart the stream, which would show here as a key frame.
    EXPECT_FALSE(encodeOne(33'000).isKeyframe);
}

// A worker that is busy makes a newer picture replace the waiting one, and
// the replacement keeps the key-frame request of the picture it replaced.
TEST(H264EncoderQueueing, NewerPictureReplacesWaitingOneAndInheritsItsKeyRequest) {
    H264Encoder encoder(H264Encoder::Config{320, 200, 30, 1'500'000});
    TestPatternGenerator generator(320, 200);
    Outputs outputs;
    std::mutex gate;
    // Locked before anything is encoded, so the first delivery is certain to block.
    std::unique_lock hold(gate);
    std::atomic<bool> first = true;
    encoder.setOnEncoded([&](H264Sample sample) {
        // Only the first delivery sees true and waits; later ones pass straight through. The flag
        // turning false also tells the test that the worker has entered the callback.
        if (first.exchange(false)) {
            std::lock_guard wait(gate);  // keeps the worker busy until the test lets go
        }
        outputs.handler()(std::move(sample));
    });
    encoder.encode(generator.nextFrame(), 0);
    while (outputs.size() == 0 && first) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The worker is now stuck in the callback, so the request and the three pictures below pile up
    // behind it in a known order.
    encoder.requestKeyframe();
    encoder.encode(generator.nextFrame(), 10);  // asked to be a key frame, then replaced
    encoder.encode(generator.nextFrame(), 20);
    encoder.encode(generator.nextFrame(), 30);
    hold.unlock();
    ASSERT_TRUE(outputs.waitFor(2));
    // Lets any further picture come out before counting; without it, a third output could arrive
    // after the check.
    encoder.flush();
    ASSERT_EQ(outputs.size(), 2u);
    // Of the pictures at 10, 20 and 30 only the newest survives, with the key-frame request made
    // before the first of them.
    EXPECT_EQ(outputs.at(1).presentationTimeMicros, 30);
    EXPECT_TRUE(outputs.at(1).isKeyframe);
}

TEST(H264EncoderConfig, ImpossibleConfigurationsAreRefused) {
    // A zero width, a height beyond the limit, a zero frame rate and an enormous one must each
    // fail in the constructor, so no half-working encoder exists.
    for (const auto& config : {H264Encoder::Config{0, 200, 30, 1'000'000}, H264Encoder::Config{320, 70'000, 30, 1'000'000},
                               H264Encoder::Config{320, 200, 0, 1'000'000},
                               H264Encoder::Config{320, 200, std::int64_t{1} << 62, 1'000'000}}) {
        try {
            H264Encoder encoder(config);
            ADD_FAILURE() << config.width << "x" << config.height << "@" << config.fps;
        } catch (const VideoError& error) {
            EXPECT_EQ(error.code, VideoError::Code::encoderUnavailable);
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // check.
            EXPECT_EQ(error.description().rfind("encoderUnavailable(", 0), 0u);
        }
    }
}

TEST(H264Decoding, FormatChangeRemakesTheCodec) {
    H264Depacketizer depacketizer;
    H264Decoder decoder;
    std::vector<std::pair<int, int>> sizes;
    decoder.onImage = [&](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
        sizes.emplace_back(image->width(), image->height());
    };
    // The depacketizer and decoder live across both rounds while the encoder is new in each. Its
    // first output is a key frame with sets for the new size, which is how the decoder learns of
    // the change.
    for (const auto& [w, h] : {std::pair{320, 200}, std::pair{640, 400}}) {
        H264Encoder encoder(H264Encoder::Config{w, h, 30, 1'500'000});
        Outputs outputs;
        encoder.setOnEncoded(outputs.handler());
        TestPatternGenerator generator(w, h);
        encoder.encode(generator.nextFrame(), 0);
        ASSERT_TRUE(outputs.waitFor(1));
        auto frame = H264Packetizer::frame(outputs.at(0), 0);
        auto sample = depacketizer.sampleBuffer(*frame, false);
        ASSERT_TRUE(sample);
        decoder.decode(*sample);
    }
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{320, 200}, {640, 400}}));
}

}  // namespace
}  // namespace vel
