/*
 * Checks the path of a picture between encoder sample and network packet without running a codec.
 * A packetizer turns a sample into a frame, the frame is written to and read from bytes, and a
 * depacketizer turns it back into a sample with a decoder format. The depacketizer is the stateful
 * part: it remembers the last good format, so the order of the frames given to it matters. The
 * sets and payloads are short hand-made bytes, enough for the header checks but not a decodable
 * picture.
 */
#include "kit/base/ByteReader.hpp"
#include "kit/base/ByteWriter.hpp"
#include "kit/media/H264Depacketizer.hpp"
#include "kit/media/H264Packetizer.hpp"
#include "kit/media/VideoError.hpp"
#include "kit/media/VideoFrame.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

// Only the first byte differs from the filler, because that byte carries the unit type; size 0
// gives an empty result.
Bytes filled(std::size_t size, std::uint8_t first, std::uint8_t rest = 0xAB) {
    Bytes bytes(size, rest);
    if (size > 0) bytes[0] = first;
    return bytes;
}

// A sequence set (type 7) with profile, constraints and level, and a picture
// set (type 8).
const Bytes sps{0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9, 0x40};
const Bytes pps{0x68, 0xEB, 0xE3, 0xCB};

TEST(VideoFramePacket, KeyFrameRoundTripsWithItsLayout) {
    VideoFrame frame{true, 0x0102030405060708, 1920, 1080, {filled(10, 0x67), filled(4, 0x68)}, filled(100, 0)};
    const Bytes packet = frame.encoded();
    // 14 header bytes, then each set behind a two-byte length (2 + 10 and 2 + 4), then 100 payload
    // bytes: 132. The payload needs no length because it runs to the end.
    ASSERT_EQ(packet.size(), 132u);
    // In order: the flags, the big-endian 64-bit timestamp, width 0x0780 = 1920, height 0x0438 =
    // 1080, and the number of sets.
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 14),
              (Bytes{0x01, 1, 2, 3, 4, 5, 6, 7, 8, 0x07, 0x80, 0x04, 0x38, 0x02}));
    EXPECT_EQ(VideoFrame::decode(packet), frame);
}

TEST(VideoFramePacket, FieldsAreClampedAndFlagsMasked) {
    // Width and height travel as 16 bits. 70'000 becomes 0xFFFF instead of wrapping to 4464, and
    // -3 becomes 0.
    VideoFrame frame{false, 5, 70'000, -3, {}, {0xAA, 0xBB}};
    const Bytes packet = frame.encoded();
    ASSERT_EQ(packet.size(), 16u);
    EXPECT_EQ(packet[0], 0);
    EXPECT_EQ(packet[9], 0xFF);
    EXPECT_EQ(packet[10], 0xFF);
    EXPECT_EQ(packet[11], 0);
    EXPECT_EQ(packet[12], 0);
    EXPECT_EQ(packet[13], 0);
    EXPECT_EQ(packet[14], 0xAA);  // the payload starts at offset 14

    Bytes flagged = packet;
    // Only bit 0 marks a key frame; the other flag bits are ignored when reading, so 0xFE still
    // reads as a delta frame.
    flagged[0] = 0xFF;
    EXPECT_TRUE(VideoFrame::decode(flagged).isKeyframe);
    flagged[0] = 0xFE;
    EXPECT_FALSE(VideoFrame::decode(flagged).isKeyframe);
}

TEST(VideoFramePacket, SetsBeyondWhatThePacketCarries) {
    // The count is a single byte, so sets past the 255th are left out and the count still matches
    // what follows it.
    VideoFrame frame{true, 0, 2, 2, std::vector<Bytes>(300, Bytes{0x68}), {}};
    EXPECT_EQ(VideoFrame::decode(frame.encoded()).parameterSets.size(), 255u);
    // A set length has two bytes, at most 65'535. A longer set makes encoding fail, since cutting
    // it would corrupt the set.
    frame.parameterSets = {Bytes(70'000, 0x67)};
    EXPECT_THROW(frame.encoded(), ByteWriter::Failure);
}

TEST(VideoFramePacket, ShortPacketsAreTruncated) {
    // The shortest valid packet: a complete header with a set count of 0 and no payload.
    const Bytes header14{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0};
    EXPECT_TRUE(VideoFrame::decode(header14).payload.empty());
    const std::vector<Bytes> broken{
        {},
        Bytes(header14.begin(), header14.begin() + 13),
        // count 2, but only one whole set
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 2, 0, 1, 0x67, 0, 3, 0x68},
        // a set length that runs past the end
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 1, 0xFF, 0xFF, 0x67},
    };
    for (const auto& packet : broken) {
        EXPECT_THROW(VideoFrame::decode(packet), ByteReader::Failure) << hexString(packet);
    }
}

TEST(H264FormatRecord, BuildsTheDecoderConfiguration) {
    const auto format = H264Format::make({sps, pps}, 1280, 720);
    // The profile, constraints and level (64 00 1F) are copied from bytes 1 to 3 of the sequence
    // set. The low bits of 0xFF announce four-byte unit lengths, and those of 0xE1 one sequence
    // set. Each set follows a two-byte length, here 7 and 4.
    const Bytes expected{1, 0x64, 0x00, 0x1F, 0xFF, 0xE1, 0, 7, 0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9, 0x40,
                         1, 0, 4, 0x68, 0xEB, 0xE3, 0xCB};
    EXPECT_EQ(format->avcC, expected);
    // Sets given picture first still make a record with the sequence set first.
    EXPECT_EQ(H264Format::make({pps, sps}, 1280, 720)->avcC, expected);
}

TEST(H264FormatRecord, RefusesSetsThatAreNotParameterSets) {
    const std::vector<std::vector<Bytes>> refused{
        {},
        {sps},
        {pps},
        {sps, pps, Bytes{}},
        {sps, pps, Bytes{0x65, 0x88}},        // a slice
        {Bytes{0x67, 0x64}, pps},             // sequence set too short for its profile
        {sps, Bytes{0xE8, 0x01}},             // forbidden bit set
        std::vector<Bytes>(32, sps),          // more sequence sets than the record counts
    };
    for (const auto& sets : refused) {
        try {
            H264Format::make(sets, 2, 2);
            ADD_FAILURE() << sets.size() << " sets accepted";
        } catch (const VideoError& error) {
            EXPECT_EQ(error.code, VideoError::Code::formatDescription);
        }
    }
}

TEST(H264Depacketizing, WaitsForParameterSetsAndKeepsTheFormatUntilTheyChange) {
    H264Depacketizer depacketizer;
    const VideoFrame delta{false, 10, 64, 64, {}, {0, 0, 0, 1, 0x41}};
    // A delta frame brings no sets, so before the first key frame there is no format to attach and
    // no sample comes out.
    EXPECT_FALSE(depacketizer.sampleBuffer(delta, false));

    const VideoFrame key{true, 20, 64, 64, {sps, pps}, {0, 0, 0, 1, 0x65}};
    const auto first = depacketizer.sampleBuffer(key, true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isKeyframe);
    EXPECT_TRUE(first->displayImmediately);
    EXPECT_EQ(first->presentationTimeMicros, 20);
    EXPECT_EQ(first->data, key.payload);
    const auto format = depacketizer.formatDescription();

    ASSERT_TRUE(depacketizer.sampleBuffer(key, false));
    EXPECT_EQ(depacketizer.formatDescription(), format) << "same sets, same format";

    // The delta frame that was refused at the start now passes, using the format remembered from
    // the key frame.
    const auto next = depacketizer.sampleBuffer(delta, false);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->isKeyframe);
    EXPECT_EQ(next->format, format);

    VideoFrame empty = delta;
    empty.payload.clear();
    // A known format is not enough: a frame without payload gives no sample.
    EXPECT_FALSE(depacketizer.sampleBuffer(empty, false));

    VideoFrame changed = key;
    // Only the picture set differs, which already counts as a new format.
    changed.parameterSets = {sps, Bytes{0x68, 0xCE}};
    ASSERT_TRUE(depacketizer.sampleBuffer(changed, false));
    EXPECT_NE(depacketizer.formatDescription(), format);
    const auto newFormat = depacketizer.formatDescription();
    EXPECT_EQ(depacketizer.sampleBuffer(delta, false)->format, newFormat);

    // Broken sets fail that frame and leave the format in force.
    VideoFrame broken = key;
    broken.parameterSets = {Bytes{0x65}};
    EXPECT_THROW(depacketizer.sampleBuffer(broken, false), VideoError);
    EXPECT_EQ(depacketizer.formatDescription(), newFormat);
    EXPECT_TRUE(depacketizer.sampleBuffer(delta, false));

    VideoFrame late = delta;
    // 2^63 is one more than a signed 64-bit time can hold, so the frame is refused instead of
    // getting a negative time.
    late.timestampMicros = std::uint64_t{1} << 63;
    EXPECT_THROW(depacketizer.sampleBuffer(late, false), VideoError);
}

TEST(H264Packetizing, CarriesSetsOnKeyFramesOnly) {
    H264Sample sample;
    sample.data = {0, 0, 0, 1, 0x65};
    EXPECT_FALSE(H264Packetizer::frame(sample, 1)) << "no format, no frame";
    sample.format = H264Format::make({sps, pps}, 640, 400);
    sample.isKeyframe = true;
    auto frame = H264Packetizer::frame(sample, 99);
    ASSERT_TRUE(frame);
    // The time is the argument, 99, and not the sample's own; the size and sets come from the
    // format, and the data passes unchanged.
    EXPECT_EQ(*frame, (VideoFrame{true, 99, 640, 400, {sps, pps}, sample.data}));
    sample.isKeyframe = false;
    frame = H264Packetizer::frame(sample, 100);
    ASSERT_TRUE(frame);
    // The sample still has its format here, so it is the key-frame flag alone that decides whether
    // sets are sent.
    EXPECT_TRUE(frame->parameterSets.empty());
    EXPECT_FALSE(frame->isKeyframe);
}

}  // namespace
}  // namespace vel
