/*
 * Checks how ReceiveBuffer manages its storage. Bytes enter through reserveTail and commit, leave
 * through consume, and compact then decides whether to reset, release, move or leave what remains.
 * The tests pin the thresholds of that decision, the order of unread bytes across many rounds, and
 * the reuse of consumed space before growing.
 */
#include "kit/protocol/transport/ReceiveBuffer.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace vel;

namespace {

// Reserving only provides room; the bytes count as received once commit is called.
void fill(ReceiveBuffer& buffer, std::size_t count, std::uint8_t value = 1) {
    auto tail = buffer.reserveTail(count);
    std::fill_n(tail.begin(), count, value);
    buffer.commit(count);
}

}  // namespace

TEST(ReceiveBuffer, compactionFollowsHowMuchWasConsumed) {
    struct Case {
        const char* name;
        std::size_t filled, consumed;
        std::size_t readIndexAfter, countAfter;
        bool storageKept;
    };
    // The limit is strict: with exactly 1,048,576 bytes consumed nothing moves, and one more moves
    // the remaining 1,048,600 - 1,048,577 = 23 to the front. count includes the consumed prefix
    // until then.
    const Case cases[] = {
        {"all read, small: emptied, storage kept", 1000, 1000, 0, 0, true},
        {"all read after a 4 MiB burst: storage released", 4'194'304, 4'194'304, 0, 0, false},
        {"unread rest, 1 MiB consumed: nothing moves", 1'048'600, 1'048'576, 1'048'576, 1'048'600, true},
        {"unread rest, past 1 MiB consumed: moved to the front", 1'048'600, 1'048'577, 0, 23, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveBuffer buffer;
        fill(buffer, c.filled);
        buffer.consume(c.consumed);
        buffer.compact();
        EXPECT_EQ(buffer.readIndex(), c.readIndexAfter);
        EXPECT_EQ(buffer.count(), c.countAfter);
        EXPECT_EQ(buffer.capacity() > 0, c.storageKept);
    }
}

TEST(ReceiveBuffer, unreadBytesSurviveGrowthAndCompaction) {
    ReceiveBuffer buffer;
    std::vector<std::uint8_t> expected;
    // Each round adds 100,000 bytes and consumes 70,000, so 1,200,000 are unread at the end.
    // Filling with the round number makes lost or reordered bytes visible.
    for (std::uint8_t round = 0; round < 40; ++round) {
        fill(buffer, 100'000, round);
        expected.insert(expected.end(), 100'000, round);
        buffer.consume(70'000);
        expected.erase(expected.begin(), expected.begin() + 70'000);
        buffer.compact();
        const auto unread = buffer.unreadBytes();
        ASSERT_TRUE(std::equal(unread.begin(), unread.end(), expected.begin(), expected.end()));
    }
    // Steady streaming keeps one allocation of bounded size.
    EXPECT_LT(buffer.capacity(), 8'000'000u);
}

TEST(ReceiveBuffer, roomBehindTheEndComesFromTheConsumedPrefixBeforeGrowing) {
    ReceiveBuffer buffer;
    fill(buffer, 1000, 1);
    fill(buffer, 10, 2);
    const auto capacity = buffer.capacity();
    buffer.consume(1000);
    // Behind the 1010 filled bytes there is room for capacity - 1010, exactly 1000 too few. Moving
    // the ten unread bytes over the consumed prefix makes the request fit.
    const auto tail = buffer.reserveTail(capacity - 10);
    EXPECT_EQ(buffer.capacity(), capacity);
    EXPECT_EQ(tail.size(), capacity - 10);
    EXPECT_EQ(buffer.readIndex(), 0u);
    ASSERT_EQ(buffer.unread(), 10u);
    EXPECT_EQ(buffer.unreadBytes()[9], 2);
}
