/*
 * Pins the byte layouts of small binary messages, in both directions and against literal bytes, so
 * that sender and receiver cannot drift apart together. They share one shape: fixed big-endian
 * fields first, then in some of them a remainder without a length. Input shorter than the fixed
 * part throws.
 */
#include "kit/base/ByteReader.hpp"
#include "kit/protocol/messages/AudioPacket.hpp"
#include "kit/protocol/messages/CursorPosition.hpp"
#include "kit/protocol/messages/DisplayPreview.hpp"
#include "kit/protocol/messages/FileChunk.hpp"

#include <gtest/gtest.h>

using namespace vel;

TEST(CursorPosition, eightBytesOfFloatBits) {
    // 0.5 is 3F 00 00 00 and 1 is 3F 80 00 00. The negative x passes through unchanged, so
    // positions are not clamped to 0 at this level.
    const std::pair<Bytes, CursorPosition> cases[] = {
        {{0x3F, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00}, {0.5f, 1.0f}},
        {{0xBC, 0x23, 0xD7, 0x0A, 0x00, 0x00, 0x00, 0x00}, {-0.01f, 0.0f}},
    };
    for (const auto& [bytes, position] : cases) {
        EXPECT_EQ(CursorPosition::encode(position.x, position.y), bytes);
        EXPECT_EQ(CursorPosition::decode(bytes), position);
    }
    // Bytes after the eight are ignored; fewer than eight fail.
    EXPECT_EQ(CursorPosition::decode(Bytes{0x3F, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, 0xFF}),
              (CursorPosition{0.5f, 1.0f}));
    for (std::size_t n = 0; n < 8; ++n)
        EXPECT_THROW(CursorPosition::decode(Bytes(n, 0x3F)), ByteReader::Failure) << n;
}

TEST(AudioPacket, timestampThenThePacket) {
    const Bytes packet{0x01, 0x02, 0xFF};
    // The value has six bytes, but the timestamp always fills eight, hence the two leading zeros.
    // The packet starts at offset 8.
    const Bytes wire{0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x01, 0x02, 0xFF};
    EXPECT_EQ(AudioPacket::encode(0x010203040506, packet), wire);
    EXPECT_EQ(AudioPacket::decode(wire), (AudioPacket{0x010203040506, packet}));
    // Eight bytes are a complete timestamp with an empty packet, not an error; all bits set reads
    // as the largest unsigned value.
    EXPECT_EQ(AudioPacket::decode(Bytes(8, 0xFF)), (AudioPacket{UINT64_MAX, {}}));
    for (std::size_t n = 0; n < 8; ++n) EXPECT_THROW(AudioPacket::decode(Bytes(n, 0)), ByteReader::Failure) << n;
}

TEST(IdPayloads, idThenTheRest) {
    EXPECT_EQ(FileChunk::encode(0x01020304, Bytes{0xAA, 0xBB}), (Bytes{0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB}));
    EXPECT_EQ(FileChunk::decode(Bytes{0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB}), (FileChunk{0x01020304, {0xAA, 0xBB}}));
    // The id alone is valid and gives empty data. It is unsigned, so four FF bytes are its maximum
    // and not -1.
    EXPECT_EQ(FileChunk::decode(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), (FileChunk{0xFFFFFFFF, {}}));
    EXPECT_EQ(FileChunk::encode(5, {}), (Bytes{0, 0, 0, 5}));

    EXPECT_EQ(DisplayPreview::encode(0xFFFFFFFF, Bytes{0xFF, 0xD8}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8}));
    EXPECT_EQ(DisplayPreview::decode(Bytes{0, 0, 0, 2, 0xFF, 0xD8}), (DisplayPreview{2, {0xFF, 0xD8}}));
    EXPECT_EQ(DisplayPreview::decode(Bytes{0, 0, 0, 2}), (DisplayPreview{2, {}}));

    // This message is just the id, so decoding returns a plain number instead of a struct.
    EXPECT_EQ(FileEnd::encode(0x0A0B0C0D), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(FileEnd::decode(Bytes{0x0A, 0x0B, 0x0C, 0x0D}), 0x0A0B0C0Du);

    // Lengths 0 to 3 cannot hold the id, and all three decoders must refuse them.
    for (std::size_t n = 0; n < 4; ++n) {
        const Bytes shortPayload(n, 0x01);
        EXPECT_THROW(FileChunk::decode(shortPayload), ByteReader::Failure) << n;
        EXPECT_THROW(DisplayPreview::decode(shortPayload), ByteReader::Failure) << n;
        EXPECT_THROW(FileEnd::decode(shortPayload), ByteReader::Failure) << n;
    }
}

TEST(IdPayloads, constants) {
    // 262144 is 256 * 1024 bytes.
    EXPECT_EQ(FileChunk::size, 262144);
    EXPECT_EQ(DisplayPreview::pixels, 480);
    EXPECT_EQ(DisplayPreview::interval, std::chrono::seconds(1));
}
