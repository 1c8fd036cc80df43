/*
 * Checks how FramedConnection cuts a byte stream into frames or lines, and which error ends it. A
 * table drives most of it: each case delivers its chunks one receive at a time and compares the
 * events with an expected list in which "/" closes each receive, so the moment of delivery is
 * tested along with the content. The tests after the table cover data and a stream end or network
 * error waiting together, and the details carried by the close error.
 */
#include "FramedFixture.hpp"

#include "kit/base/GccFalseAlarm.hpp"
#include "kit/protocol/VelProtocol.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

std::string repeated(std::size_t count, char c = 'a') { return std::string(count, c); }

// One row of the table. No "/" follows the end of the stream, so a close caused by finish stands
// after the last marker.
struct ReceiveCase {
    const char* name;
    bool framing;
    std::vector<Bytes> receives;  // each one is exactly one receive
    bool finish;                  // the peer ends its stream after them
    std::vector<std::string> expected;  // "/" marks the end of each receive
};

// In line mode the fixture reads one line; a line "FRAMES" switches to
// frames from inside the waiter, as a relay's preamble does.
void installLineReader(FramedFixture& f) {
    // readLine serves a single line, so text behind it stays buffered, as "rest" does in the
    // trimming case. The switch happens inside the waiter so that frames from the same receive are
    // parsed as frames, not as further lines.
    f.connection->readLine([&f](std::string line) {
        // GCC 12 takes "text" + std::string for an overlapping copy (GCC bug 105651).
        VEL_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
        f.events.push_back("line:" + (line.size() > 40 ? "<" + std::to_string(line.size()) + " chars>" : line));
        VEL_GCC_FALSE_ALARM_END
        if (line == "FRAMES") {
            // Framing is enabled before a consumer exists, so the frames already buffered wait
            // until setOnFrame on the next line.
            f.connection->enableFraming();
            f.connection->setOnFrame(f.recordFrames());
        }
    });
}

}  // namespace

// Results depend on where receives are split as well as on the bytes themselves.
TEST(FramedReceive, deliversExactlyWhatEachReceiveCompletes) {
    const auto maxFrame = static_cast<std::uint32_t>(VelProtocol::maxFrameSize);
    const auto twoAndAHalf = concat({frame("one"), frame("two"), frame("three")});
    // The three frames take 7 + 7 + 9 = 23 bytes. Cutting off the last 3 leaves two whole frames
    // plus the prefix and "th" of the third, which must wait for "ree".
    const Bytes firstPart(twoAndAHalf.begin(), twoAndAHalf.end() - 3);
    const Bytes lastPart(twoAndAHalf.end() - 3, twoAndAHalf.end());
    // The largest payload allowed is 8,388,608 bytes. One byte more is refused from the prefix
    // alone, without waiting for the payload.
    const auto bigFrame = concat({lengthPrefix(maxFrame), Bytes(maxFrame, 7)});

    // In line mode the 1024-byte limit applies to what is buffered without a newline: 1024 bytes
    // wait, the 1025th closes. A line of 1499 characters still passes when its newline comes in
    // the same receive. After a close, later chunks add only their "/" marker.
    const ReceiveCase cases[] = {
        {"two frames and half a third", true, {firstPart, lastPart}, false, {"one", "two", "/", "three", "/"}},
        {"empty payload", true, {frame(""), frame("x")}, false, {"", "/", "x", "/"}},
        {"length split byte by byte", true, {{0}, {0}, {0}, {2, 'h'}, {'i'}}, false, {"/", "/", "/", "/", "hi", "/"}},
        {"largest frame accepted", true, {bigFrame}, false, {"<8388608 bytes>", "/"}},
        {"oversize length closes before its payload", true, {lengthPrefix(maxFrame + 1), frame("after")}, false,
         {"close:frame too large (8388609 bytes)", "/", "/"}},
        {"oversize behind a good frame", true, {concat({frame("ok"), lengthPrefix(0xFFFFFFFF)})}, false,
         {"ok", "close:frame too large (4294967295 bytes)", "/"}},
        {"half-close after the last frame", true, {frame("last")}, true, {"last", "/", "close:connection closed"}},
        {"half-close with a partial frame pending", true, {Bytes{0, 0, 0, 9, 'x'}}, true,
         {"/", "close:connection closed"}},
        {"carriage return and blanks trimmed", false, {bytesOf("  word \r\nrest")}, false, {"line:word", "/"}},
        {"line split over receives", false, {bytesOf("HEL"), bytesOf("LO\n")}, false, {"/", "line:HELLO", "/"}},
        {"invalid UTF-8 replaced", false, {Bytes{'a', 0xFF, 'b', '\n'}}, false, {"line:a\xEF\xBF\xBD" "b", "/"}},
        {"lines then frames in one receive", false, {concat({bytesOf("FRAMES\n"), frame("f1"), frame("f2")})},
         false, {"line:FRAMES", "f1", "f2", "/"}},
        {"1024 bytes wait for a newline", false, {bytesOf(repeated(1024)), bytesOf("\n")}, false,
         {"/", "line:<1024 chars>", "/"}},
        {"the 1025th byte without a newline closes", false, {bytesOf(repeated(1024)), bytesOf("b")}, false,
         {"/", "close:relay preamble too long", "/"}},
        {"a long line inside one receive is delivered", false,
         {concat({bytesOf(repeated(1499)), bytesOf("\n"), bytesOf(repeated(500, 'z'))})}, false,
         {"line:<1499 chars>", "/"}},
        {"half-close in line mode", false, {bytesOf("partial")}, true, {"/", "close:connection closed"}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FramedFixture f(c.framing);
        // Callbacks are installed before start(), so nothing is delivered from a backlog and each
        // event falls within the receive that completed it.
        if (c.framing) {
            f.connection->setOnFrame(f.recordFrames());
        } else {
            installLineReader(f);
        }
        f.start();
        for (const auto& chunk : c.receives) {
            f.peer->deliver(chunk);
            // Running the queue after each chunk keeps it a separate receive; delivering all of
            // them first would blur the boundaries that "/" marks.
            f.queue.runUntilIdle();
            f.events.push_back("/");
        }
        if (c.finish) {
            f.peer->finish();
            f.queue.runUntilIdle();
        }
        EXPECT_EQ(f.events, c.expected);
        // An error followed by more input or by the end of the stream must not report a second
        // close.
        EXPECT_LE(f.closeCount, 1);
    }
}

// Nothing runs until both frames and the end of the stream are waiting, so the close must not
// overtake the data.
TEST(FramedReceive, endOfStreamRidingWithTheLastBytesStillDeliversThem) {
    FramedFixture f;
    f.connection->setOnFrame(f.recordFrames());
    f.start();
    f.peer->deliver(frame("a"));
    f.peer->deliver(frame("b"));
    f.peer->finish();
    f.queue.runUntilIdle();
    EXPECT_EQ(f.events, (std::vector<std::string>{"a", "b", "close:connection closed"}));
    // The typed failure is checked as well as the text, since callers can tell a peer's close from
    // other errors by its code.
    const auto* failure = errorAs<FramedConnection::Failure>(f.closeError);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->code, FramedConnection::Failure::Code::closedByPeer);
}

// The frame received before the reset is still delivered, and the error code arrives as the
// transport gave it, not turned into a framing failure.
TEST(FramedReceive, networkErrorsReachOnCloseUnchanged) {
    FramedFixture f;
    f.connection->setOnFrame(f.recordFrames());
    f.start();
    f.peer->deliver(frame("before"));
    f.peer->fail(std::make_error_code(std::errc::connection_reset));
    f.queue.runUntilIdle();
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[0], "before");
    const auto* network = errorAs<NetworkError>(f.closeError);
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->code, std::make_error_code(std::errc::connection_reset));
}

TEST(FramedReceive, oversizeFailureCarriesTheAnnouncedLength) {
    FramedFixture f;
    f.connection->setOnFrame(f.recordFrames());
    f.start();
    f.receive(lengthPrefix(8'388'609));
    const auto* failure = errorAs<FramedConnection::Failure>(f.closeError);
    ASSERT_NE(failure, nullptr);
    // The failure compares equal only with the announced length inside it, here one byte above the
    // limit. The transport is cancelled as well, since the stream has no known frame boundary to
    // continue from.
    EXPECT_EQ(*failure, FramedConnection::Failure::frameTooLarge(8'388'609));
    EXPECT_TRUE(f.peer->isCancelled());
}
