/*
 * Pins the bytes of an encoded cursor shape and the rules by which a locally moved pointer gives
 * way to reported positions. The prediction tests pass their times in by hand, so waiting is
 * simulated and nothing sleeps.
 */
#include "kit/base/ByteReader.hpp"
#include "kit/media/CursorShape.hpp"
#include "kit/media/PointerPrediction.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(CursorShapePayload, RoundTripsWithItsLayout) {
    const CursorShape shape{{4, 4}, {16, 20}, {1, 2, 3}};
    const Bytes payload = shape.encoded();
    // Each number is a big-endian 32-bit float, so 4 is 40 80 00 00 and 20 is 41 A0 00 00. The
    // image bytes follow this 16-byte header with no length of their own.
    EXPECT_EQ(payload, (Bytes{0x40, 0x80, 0, 0, 0x40, 0x80, 0, 0, 0x41, 0x80, 0, 0, 0x41, 0xA0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(CursorShape::decode(payload), shape);
}

TEST(CursorShapePayload, EdgesOfTheFormat) {
    EXPECT_TRUE(CursorShape::decode(Bytes(16, 0)).png.empty());
    EXPECT_THROW(CursorShape::decode(Bytes(15, 0)), ByteReader::Failure);
    // Numbers travel as 32-bit floats.
    const CursorShape inexact{{0.1, 0}, {1, 1}, {}};
    const auto decoded = CursorShape::decode(inexact.encoded());
    EXPECT_EQ(decoded.hotspot.x, 0.10000000149011612);
    EXPECT_NE(decoded, inexact);
}

TEST(PointerPredictionRules, LocalMovesApplyAtOnce) {
    PointerPrediction p;
    p.moved(10, 10, {1000, 800}, 0);
    EXPECT_FALSE(p.position()) << "no relative move before a position";
    EXPECT_TRUE(p.reported({0.5, 0.5}, 0));
    p.moved(100, 0, {1000, 800}, 1);
    // The move is divided by the size passed with it: 100 / 1000 adds 0.1 to x.
    EXPECT_EQ(p.position(), (Point{0.6, 0.5}));
    p.moved(10'000, -10'000, {1000, 800}, 1);
    EXPECT_EQ(p.position(), (Point{1, 0}));
    // A zero width cannot be divided by, so the whole move is dropped: y stays 0 too, although 5 /
    // 800 would have been valid.
    p.moved(5, 5, {0, 800}, 1);
    EXPECT_EQ(p.position(), (Point{1, 0}));
    p.moved(Point{-3, 0.25}, 2);
    EXPECT_EQ(p.position(), (Point{0, 0.25}));
}

TEST(PointerPredictionRules, ReportsWaitUntilTheUserSettles) {
    PointerPrediction p;
    p.reported({0.5, 0.5}, 0);
    p.moved(Point{0.4, 0.4}, 10.0);
    EXPECT_FALSE(p.reported({0.45, 0.45}, 10.1));
    EXPECT_TRUE(p.isSettling());
    EXPECT_FALSE(p.reported({0.46, 0.46}, 10.15)) << "the newest report wins";
    // The held report is still too close to the move at 10.2 and is released by 10.3.
    EXPECT_FALSE(p.settle(10.2));
    EXPECT_EQ(p.position(), (Point{0.4, 0.4}));
    EXPECT_TRUE(p.settle(10.3));
    EXPECT_EQ(p.position(), (Point{0.46, 0.46}));
    EXPECT_FALSE(p.isSettling());
    EXPECT_FALSE(p.settle(10.4));
    // Long after the move reports apply directly; an equal one changes nothing.
    EXPECT_FALSE(p.reported({0.46, 0.46}, 11));
    EXPECT_TRUE(p.reported({0.7, 0.46}, 11));
}

TEST(PointerPredictionRules, TypingHidesUntilARealMovement) {
    PointerPrediction p;
    p.reported({0.5, 0.5}, 0);
    p.typed();
    EXPECT_TRUE(p.hiddenByTyping());
    // A shift of 0.0005 updates the position but is too small to bring the pointer back; the
    // further 0.002 is enough.
    EXPECT_TRUE(p.reported({0.5005, 0.5}, 1));
    EXPECT_TRUE(p.hiddenByTyping());
    EXPECT_TRUE(p.reported({0.5025, 0.5}, 2));
    EXPECT_FALSE(p.hiddenByTyping());
}

}  // namespace
}  // namespace vel
