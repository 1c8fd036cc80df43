#include "host/media/TestPatternGenerator.hpp"
#include "kit/media/AudioError.hpp"
#include "kit/media/decoding/AudioDecoder.hpp"
#include "kit/media/encoding/AudioEncoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vel {
namespace {

PcmBuffer stereo(std::int64_t frames, float (*sample)(std::int64_t frame, int channel)) {
    auto buffer = PcmBuffer::make(*velPCMFormat(48000, 2), frames);
    buffer->setFrameLength(frames);
    for (int c = 0; c < 2; ++c) {
        for (std::int64_t i = 0; i < frames; ++i) buffer->floatData(c)[i] = sample(i, c);
    }
    return std::move(*buffer);
}

TEST(AudioEncoderPcm, AlwaysTellsThePhonePcm16) {
    for (const auto preferred : {AudioCodecKind::aacELD, AudioCodecKind::pcm16}) {
        AudioEncoder encoder(48000, 2, preferred, 96000);
        EXPECT_EQ(encoder.config(), (AudioConfig{AudioCodecKind::pcm16, 48000, 2, 480, std::nullopt}));
        EXPECT_EQ(encoder.pcmFormat(), *velPCMFormat(48000, 2));
    }
}

TEST(AudioEncoderPcm, CutsPacketsOf480FramesAndKeepsTheRest) {
    AudioEncoder encoder(48000, 2, AudioCodecKind::aacELD, 96000);
    auto packets = encoder.encode(stereo(1000, [](std::int64_t, int) { return 0.0f; }));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].size(), 1920u);
    EXPECT_EQ(encoder.framesWaiting(), 40);
    EXPECT_EQ(encoder.encode(stereo(440, [](std::int64_t, int) { return 0.0f; })).size(), 1u);
    EXPECT_EQ(encoder.framesWaiting(), 0);
}

TEST(AudioEncoderPcm, SamplesAreBigEndianAndInterleavedByFrame) {
    const float values[] = {1.5f, -1.5f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.0f, -0.5f, 1.0f, -1.0f};
    const std::uint16_t expected[] = {0x7FFF, 0x8001, 0x3FFF, 0x7FFF, 0x0000, 0xC001, 0x7FFF, 0x8001};
    AudioEncoder encoder(48000, 2, AudioCodecKind::pcm16, 96000);
    static const float* table = values;
    // Frame i carries values[2i] on the left and values[2i+1] on the right.
    const auto packets = encoder.encode(stereo(480, [](std::int64_t frame, int channel) {
        return frame < 4 ? table[frame * 2 + channel] : 0.0f;
    }));
    ASSERT_EQ(packets.size(), 1u);
    for (int i = 0; i < 8; ++i) {
        const auto word = static_cast<std::uint16_t>((packets[0][2 * i] << 8) | packets[0][2 * i + 1]);
        EXPECT_EQ(word, expected[i]) << "sample " << i << " of " << values[i];
    }
}

TEST(AudioEncoderPcm, KeepsOnlyTheNewestHalfSecondWithChannelsAligned) {
    AudioEncoder encoder(48000, 2, AudioCodecKind::pcm16, 96000);
    const auto packets = encoder.encode(stereo(96000, [](std::int64_t frame, int channel) {
        return static_cast<float>(frame + channel) / 200000.0f;
    }));
    ASSERT_EQ(packets.size(), 50u);
    EXPECT_EQ(encoder.framesWaiting(), 0);
    // The first packet starts at frame 72,000 in both channels.
    const auto first = static_cast<std::int16_t>((packets[0][0] << 8) | packets[0][1]);
    const auto second = static_cast<std::int16_t>((packets[0][2] << 8) | packets[0][3]);
    EXPECT_EQ(first, static_cast<std::int16_t>(72000.0f / 200000.0f * 32767.0f));
    EXPECT_EQ(second, static_cast<std::int16_t>(72001.0f / 200000.0f * 32767.0f));
}

TEST(AudioEncoderPcm, ConvertsOtherCaptureFormats) {
    AudioEncoder encoder(48000, 2, AudioCodecKind::aacELD, 96000);
    // 0.2 s at 44.1 kHz comes out as about 0.2 s at 48 kHz.
    auto slow = PcmBuffer::make(AudioFormat{SampleFormat::float32, false, 44100, 2}, 8820);
    slow->setFrameLength(8820);
    std::size_t packets = encoder.encode(*slow).size();
    EXPECT_GE(packets, 19u);
    EXPECT_LE(packets, 20u);
    // Then interleaved 16-bit mono: a new input converter.
    auto mono = PcmBuffer::make(AudioFormat{SampleFormat::int16, true, 48000, 1}, 4800);
    mono->setFrameLength(4800);
    packets = encoder.encode(*mono).size();
    EXPECT_GE(packets, 9u);
    EXPECT_LE(packets, 11u);
    // A rate the converter cannot take leaves the queue as it was.
    const auto waiting = encoder.framesWaiting();
    auto odd = PcmBuffer::make(AudioFormat{SampleFormat::float32, false, 0.25, 2}, 480);
    ASSERT_TRUE(odd);
    odd->setFrameLength(480);
    EXPECT_TRUE(encoder.encode(*odd).empty());
    EXPECT_EQ(encoder.framesWaiting(), waiting);
}

TEST(AudioEncoderPcm, RefusesFormatsWithoutPcm) {
    for (const auto& [rate, channels] : {std::pair{48000.0, std::int64_t{0}}, std::pair{48000.0, std::int64_t{9}},
                                         std::pair{0.0, std::int64_t{2}}, std::pair{500000.0, std::int64_t{2}}}) {
        try {
            AudioEncoder encoder(rate, channels, AudioCodecKind::pcm16, 96000);
            ADD_FAILURE() << rate << " Hz, " << channels << " channels";
        } catch (const AudioError& error) {
            EXPECT_EQ(error.code, AudioError::Code::unsupportedFormat);
        }
    }
}

const AudioConfig pcmConfig{AudioCodecKind::pcm16, 48000, 2, 480, std::nullopt};

TEST(AudioDecoderPcm, ReadsBigEndianFramesAndIgnoresALeftoverByte) {
    AudioDecoder decoder(pcmConfig);
    Bytes packet(1921, 0);
    packet[0] = 0x80;
    packet[1] = 0x00;
    packet[2] = 0x7F;
    packet[3] = 0xFF;
    const auto buffer = decoder.decode(packet);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameLength(), 480);
    EXPECT_EQ(buffer->format(), *velPCMFormat(48000, 2));
    EXPECT_EQ(buffer->floatData(0)[0], -32768.0f / 32767.0f);
    EXPECT_EQ(buffer->floatData(1)[0], 1.0f);
    EXPECT_FALSE(decoder.decode(Bytes(3, 0)));
    EXPECT_FALSE(decoder.decode({}));
}

TEST(AudioDecoderPcm, EncoderAndDecoderCarryTheTone) {
    AudioEncoder encoder(48000, 2, AudioCodecKind::aacELD, 96000);
    AudioDecoder decoder(encoder.config());
    const auto tone = TestPatternGenerator::tone(48000, 480, 440, 1234);
    const auto packets = encoder.encode(*tone);
    ASSERT_EQ(packets.size(), 1u);
    const auto decoded = decoder.decode(packets[0]);
    ASSERT_TRUE(decoded);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 480; ++i) EXPECT_NEAR(decoded->floatData(c)[i], tone->floatData(c)[i], 1.0 / 32767);
    }
}

TEST(AudioDecoderConfig, RefusesWhatNoRealSoundNeeds) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    using Code = AudioError::Code;
    struct Case {
        AudioConfig config;
        Code expected;
    };
    const auto eld = AudioCodecKind::aacELD;
    const auto pcm = AudioCodecKind::pcm16;
    const Case cases[] = {
        {{pcm, 48000, 0, 480}, Code::unsupportedFormat},
        {{eld, 48000, 0, 480}, Code::unsupportedFormat},
        {{pcm, 48000, 9, 480}, Code::unsupportedFormat},
        {{pcm, 48000, -1, 480}, Code::unsupportedFormat},
        {{pcm, 0, 2, 480}, Code::unsupportedFormat},
        {{pcm, -48000, 2, 480}, Code::unsupportedFormat},
        {{pcm, nan, 2, 480}, Code::unsupportedFormat},
        {{pcm, 384001, 2, 480}, Code::unsupportedFormat},
        {{pcm, 48000, 2, 0}, Code::unsupportedFormat},
        {{pcm, 48000, 2, 8193}, Code::unsupportedFormat},
        {{eld, 48000, 2, -5}, Code::converterUnavailable},
        {{eld, 48000, 2, 0}, Code::converterUnavailable},
        {{eld, 48000, 2, std::int64_t{1} << 40}, Code::converterUnavailable},
    };
    for (const auto& c : cases) {
        try {
            AudioDecoder decoder(c.config);
            ADD_FAILURE() << c.config.channels << " channels, " << c.config.sampleRate << " Hz, "
                          << c.config.framesPerPacket << " frames";
        } catch (const AudioError& error) {
            EXPECT_EQ(error.code, c.expected) << c.config.channels << " channels, " << c.config.sampleRate << " Hz, "
                                              << c.config.framesPerPacket << " frames";
        }
    }
    // The limits themselves are fine.
    EXPECT_NO_THROW(AudioDecoder(AudioConfig{pcm, 384000, 8, 8192}));
    EXPECT_NO_THROW(AudioDecoder(AudioConfig{pcm, 8000, 1, 1}));
}

TEST(AudioDecoderEld, OpensFromTheCookieAndSurvivesGarbage) {
    // The cookie sets the frame length: an all-zero access unit is silence
    // of 480 or 512 frames.
    for (const auto& [cookie, frames] : {std::pair{Bytes{0xF8, 0xE6, 0x50, 0x00}, 480},
                                         std::pair{Bytes{0xF8, 0xE6, 0x40, 0x00}, 512}}) {
        AudioDecoder decoder(AudioConfig{AudioCodecKind::aacELD, 48000, 2, 480, cookie});
        EXPECT_FALSE(decoder.decode({}));
        const auto silence = decoder.decode(Bytes(64, 0));
        ASSERT_TRUE(silence);
        EXPECT_EQ(silence->frameLength(), frames);
        EXPECT_EQ(silence->format(), decoder.outputFormat());
        EXPECT_EQ(silence->floatData(1)[frames / 2], 0.0f);
        for (int seed = 0; seed < 20; ++seed) {
            Bytes packet(static_cast<std::size_t>(10 + seed * 17));
            for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<std::uint8_t>(i * 31 + seed * 7);
            const auto decoded = decoder.decode(packet);
            if (decoded) {
                EXPECT_EQ(decoded->format(), decoder.outputFormat());
                EXPECT_LE(decoded->frameLength(), 960);
            }
        }
    }
    // Without a cookie a decoder is still made.
    AudioDecoder bare(AudioConfig{AudioCodecKind::aacELD, 48000, 2, 512, std::nullopt});
    EXPECT_FALSE(bare.decode(Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace vel
