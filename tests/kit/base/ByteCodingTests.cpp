/*
 * Pins down the byte layout that ByteWriter produces and how ByteReader takes such bytes apart
 * again. The writer's calls chain and take() hands over the result, while the reader moves an
 * offset forward with each successful read. Both report failure by throwing, and the tests check
 * what state is left after that.
 */
#include "kit/base/ByteReader.hpp"
#include "kit/base/ByteWriter.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace vel;

TEST(ByteWriter, writesBigEndianFields) {
    // Multi-byte numbers start with the high byte, and blob16 puts a two-byte length before the
    // content: {9, 8} followed by u8(7) gives 0, 2, 9, 8, 7.
    const std::pair<Bytes, Bytes> cases[] = {
        {ByteWriter().u16(0x0102).take(), {0x01, 0x02}},
        {ByteWriter().u32(1).take(), {0, 0, 0, 1}},
        {ByteWriter().u64(1).take(), {0, 0, 0, 0, 0, 0, 0, 1}},
        {ByteWriter().f32(1.0f).take(), {0x3F, 0x80, 0, 0}},
        {ByteWriter().boolean(true).boolean(false).take(), {1, 0}},
        {ByteWriter().blob16({}).take(), {0, 0}},
        {ByteWriter().blob16(Bytes{9, 8}).u8(7).take(), {0, 2, 9, 8, 7}},
    };
    for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected) << hexString(expected);
}

TEST(ByteWriter, overlongBlobIsRefusedBeforeAnythingIsWritten) {
    ByteWriter writer;
    writer.u8(1);
    // A 16-bit length reaches 65535, so 65536 bytes can't be stated. The writer must still hold
    // just the byte from before.
    EXPECT_THROW(writer.blob16(Bytes(65536)), ByteWriter::Failure);
    EXPECT_EQ(writer.data(), Bytes{1});
    EXPECT_NO_THROW(writer.blob16(Bytes(65535)));
}

TEST(ByteReader, shortReadsThrowAndLeaveTheOffset) {
    ByteReader reader(Bytes{1, 2, 3});
    // Four bytes are asked for and three are there, so nothing is consumed and the u16 below still
    // starts at the first byte.
    EXPECT_THROW(reader.u32(), ByteReader::Failure);
    EXPECT_EQ(reader.offset(), 0);
    EXPECT_EQ(reader.remaining(), 3);
    EXPECT_EQ(reader.u16(), 0x0102);
    EXPECT_EQ(reader.offset(), 2);
    EXPECT_EQ(reader.u8(), 3);
    EXPECT_EQ(reader.rest(), Bytes{});
    EXPECT_THROW(reader.u8(), ByteReader::Failure);
}

TEST(ByteReader, takeAndBlob) {
    ByteReader reader(Bytes{0, 0, 0, 5, 1});
    EXPECT_THROW(reader.take(-1), ByteReader::Failure);
    EXPECT_EQ(reader.take(0), Bytes{});
    EXPECT_EQ(reader.offset(), 0);
    EXPECT_EQ(reader.blob16(), Bytes{});
    EXPECT_EQ(reader.offset(), 2);
    // The length of a short blob stays consumed.
    EXPECT_THROW(reader.blob16(), ByteReader::Failure);
    // The second length, 0x0005, moved the offset from 2 to 4 before the missing content was
    // noticed.
    EXPECT_EQ(reader.offset(), 4);
    EXPECT_EQ(reader.rest(), Bytes{1});
}

TEST(ByteReader, floatsAndBooleansKeepTheirBits) {
    ByteReader reader(Bytes{0x3F, 0x80, 0, 0, 0x7F, 0xC0, 0, 1, 0x7F, 0x00});
    EXPECT_EQ(reader.f32(), 1.0f);
    const float nan = reader.f32();
    EXPECT_TRUE(std::isnan(nan));
    // A NaN is unequal even to itself, so only its bit pattern can show that the payload survived.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(nan), 0x7FC00001u);
    EXPECT_TRUE(reader.boolean());
    EXPECT_FALSE(reader.boolean());
}

TEST(ByteReader, ownsACopyOfItsInput) {
    Bytes input{1, 2};
    ByteReader reader(input);
    input[0] = 9;
    EXPECT_EQ(reader.u8(), 1);
}
