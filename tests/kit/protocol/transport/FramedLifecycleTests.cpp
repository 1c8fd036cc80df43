/*
 * Drives a FramedConnection through its states over an in-memory transport: starting, waiting for
 * a consumer, closing, being dropped and sending. The fixture's queue is run by hand, so transport
 * work advances when start(), receive() or runUntilIdle() runs it, and a check made before that
 * sees the state in between. Callbacks append readable strings to one event list, whose order is
 * what most expectations compare. FramedLifecycle covers callbacks and backpressure, FramedSend
 * the bytes written and the count of those still in flight.
 */
#include "FramedFixture.hpp"

#include "kit/protocol/VelProtocol.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

using Events = std::vector<std::string>;

// The connection buffers while no consumer is set, and setOnFrame itself hands over the backlog:
// the expectation after it holds without running the queue again.
TEST(FramedLifecycle, framesWaitForAConsumerAndArriveInOrderWhenOneIsSet) {
    FramedFixture f;
    f.start();
    f.receive(concat({frame("1"), frame("2")}));
    f.receive(frame("3"));
    EXPECT_TRUE(f.events.empty());
    f.connection->setOnFrame(f.recordFrames());
    EXPECT_EQ(f.events, (Events{"1", "2", "3"}));
    // Replacing the consumer in place with nothing new buffered delivers nothing twice.
    f.connection->setOnFrame(f.recordFrames("b:"));
    f.receive(frame("4"));
    EXPECT_EQ(f.events, (Events{"1", "2", "3", "b:4"}));
}

// Backpressure allows for one largest frame plus its four-byte prefix, 8,388,612 bytes. Stopping
// any earlier could leave such a frame incomplete forever.
TEST(FramedLifecycle, readingStopsWithoutAConsumerOnceALargestFrameIsBufferedAndResumes) {
    FramedFixture f;
    f.start();
    const auto limit = static_cast<std::size_t>(VelProtocol::maxFrameSize) + 4;
    // Each filler is one complete frame of exactly 1,000,000 bytes, prefix included. Eight leave
    // the total at 8,000,000, below the limit, so reading must go on; the ninth passes it and
    // reading must stop.
    const Bytes filler = concat({lengthPrefix(1'000'000 - 4), Bytes(1'000'000 - 4, 1)});
    std::size_t buffered = 0;
    while (buffered <= limit) {
        ASSERT_TRUE(f.peer->isReceiving());
        f.receive(filler);
        buffered += filler.size();
    }
    EXPECT_FALSE(f.peer->isReceiving());
    f.peer->deliver(frame("later"));
    // The count of receives asked for must stay the same while the queue runs, which shows that
    // "later" remains with the transport.
    const auto asked = f.peer->receivesAsked();
    f.queue.runUntilIdle();
    EXPECT_EQ(f.peer->receivesAsked(), asked);

    f.connection->setOnFrame(f.recordFrames());
    f.queue.runUntilIdle();
    // Nine fillers plus "later" make ten events. The last one can only arrive if draining the
    // backlog made the connection ask for more.
    ASSERT_EQ(f.events.size(), buffered / filler.size() + 1);
    EXPECT_EQ(f.events.back(), "later");
    EXPECT_TRUE(f.peer->isReceiving());
}

// The chunks contain no newline, so reading pauses on size alone. The overlong preamble becomes an
// error only when readLine looks for a line, and it closes the connection within that call.
TEST(FramedLifecycle, lineModeWithoutAWaiterAlsoStopsReading) {
    FramedFixture f(false);
    f.start();
    const Bytes chunk(600'000, 'x');
    while (f.peer->isReceiving()) f.receive(chunk);
    std::string line;
    f.connection->readLine([&](std::string l) { line = std::move(l); });
    EXPECT_EQ(f.events, (Events{"close:relay preamble too long"}));
}

// All three frames arrive in one receive, so the delivery loop still holds "3" and "4" when the
// callback for "2" changes the connection. It has to look at the state and the current consumer
// again after each callback.
TEST(FramedLifecycle, callbacksMayCloseReplaceOrSwitchMidPass) {
    struct Case {
        const char* name;
        std::function<void(FramedFixture&)> onSecond;  // runs inside the callback of frame "2"
        Events expected;
    };
    const Case cases[] = {
        {"close", [](FramedFixture& f) { f.connection->close(); }, {"2", "close:none"}},
        {"close with an error",
         [](FramedFixture& f) { f.connection->close(makeError(FramedConnection::Failure::preambleTooLong())); },
         {"2", "close:relay preamble too long"}},
        {"replace the consumer", [](FramedFixture& f) { f.connection->setOnFrame(f.recordFrames("new:")); },
         {"2", "new:3", "new:4"}},
        {"remove the consumer", [](FramedFixture& f) { f.connection->setOnFrame(nullptr); }, {"2"}},
    };
    // The handler captures the case by reference, which works because the table outlives each
    // fixture.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FramedFixture f;
        f.start();
        f.connection->setOnFrame([&f, &c](Bytes payload) {
            f.events.push_back(describe(payload));
            if (describe(payload) == "2") c.onSecond(f);
        });
        f.events.clear();
        f.receive(concat({frame("2"), frame("3"), frame("4")}));
        EXPECT_EQ(f.events, c.expected);
        // Closing produces one close event at the end of the list; replacing or removing the
        // consumer must leave the connection open.
        EXPECT_EQ(f.closeCount, c.expected.back().starts_with("close:") ? 1 : 0);
    }
}

// A waiter takes one line and is then used up. The nested readLine gets "b" in the same pass,
// while "c" stays buffered until the third call, which answers before it returns.
TEST(FramedLifecycle, aLineWaiterSetFromInsideTheWaiterTakesTheNextLineInTheSameReceive) {
    FramedFixture f(false);
    f.start();
    f.connection->readLine([&](std::string first) {
        f.events.push_back(first);
        f.connection->readLine([&](std::string second) { f.events.push_back(second); });
    });
    f.receive(bytesOf("a\nb\nc\n"));
    EXPECT_EQ(f.events, (Events{"a", "b"}));
    f.connection->readLine([&](std::string third) { f.events.push_back(third); });
    EXPECT_EQ(f.events, (Events{"a", "b", "c"}));
}

// A frame consumer set in line mode stays idle. The bytes behind "PRE\n" are kept unparsed, and
// enableFraming delivers them before it returns.
TEST(FramedLifecycle, framesBehindThePreambleArriveWhenFramingIsEnabledLater) {
    FramedFixture f(false);
    f.start();
    f.connection->setOnFrame(f.recordFrames());
    f.connection->readLine([&](std::string line) { f.events.push_back("line:" + line); });
    f.receive(concat({bytesOf("PRE\n"), frame("x")}));
    EXPECT_EQ(f.events, (Events{"line:PRE"}));
    f.connection->enableFraming();
    EXPECT_EQ(f.events, (Events{"line:PRE", "x"}));
    EXPECT_TRUE(f.connection->isFramingEnabled());
}

// The shared token counts how many callbacks the connection still holds, which exposes one kept
// after closing, where its captures could form a reference cycle.
TEST(FramedLifecycle, onCloseRunsOnceLastWithEveryCallbackCleared) {
    FramedFixture f;
    auto token = std::make_shared<int>(0);
    f.connection->setOnReady([token] {});
    f.connection->setOnFrame([token](Bytes) {});
    // This replaces the fixture's own close handler, so the counter has to be raised here.
    f.connection->setOnClose([&f, token](ErrorPtr) {
        ++f.closeCount;
        // Closing again from inside onClose does nothing.
        f.connection->close(makeError(FramedConnection::Failure::closedByPeer()));
    });
    f.start();
    // One reference is the local variable, the other three sit in the ready, frame and close
    // callbacks.
    EXPECT_EQ(token.use_count(), 4);
    f.connection->close();
    f.connection->close();
    EXPECT_EQ(f.closeCount, 1);
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_TRUE(f.connection->isClosed());
    EXPECT_FALSE(f.connection->isReady());
    EXPECT_TRUE(f.peer->isCancelled());

    // A closed connection ignores everything.
    f.connection->setOnFrame([token](Bytes) {});
    f.connection->readLine([token](std::string) {});
    // Callbacks offered after closing are discarded, not stored, so the count stays at one.
    EXPECT_EQ(token.use_count(), 1);
    f.peer->deliver(frame("late"));
    f.queue.runUntilIdle();
    EXPECT_EQ(f.closeCount, 1);
}

// Holding the transport's start separates asking for a connection from having one. The second
// start() must not lead to a second ready callback once the held start completes.
TEST(FramedLifecycle, readyComesOnceBeforeReceivingAndStartActsOnce) {
    FramedFixture f;
    int readyCount = 0;
    f.peer->holdStart();
    f.connection->setOnReady([&] {
        ++readyCount;
        EXPECT_TRUE(f.connection->isReady());
        EXPECT_FALSE(f.peer->isReceiving());
    });
    f.start();
    f.connection->start();
    f.queue.runUntilIdle();
    EXPECT_FALSE(f.connection->isReady());
    EXPECT_EQ(readyCount, 0);
    f.peer->completeStart();
    f.queue.runUntilIdle();
    EXPECT_EQ(readyCount, 1);
    EXPECT_TRUE(f.peer->isReceiving());
}

// The refusal is set before start(), and the platform's error code must come out of onClose
// wrapped in a NetworkError.
TEST(FramedLifecycle, aRefusedStartClosesWithTheNetworkErrorAndNeverReady) {
    FramedFixture f;
    bool ready = false;
    f.connection->setOnReady([&] { ready = true; });
    f.peer->refuse(std::make_error_code(std::errc::connection_refused));
    f.start();
    EXPECT_FALSE(ready);
    ASSERT_EQ(f.closeCount, 1);
    const auto* network = errorAs<NetworkError>(f.closeError);
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->code, std::make_error_code(std::errc::connection_refused));
}

// The state must be checked again after onReady returns; otherwise a receive would be requested on
// a connection that was just closed.
TEST(FramedLifecycle, closingInsideOnReadyStopsBeforeReceiving) {
    FramedFixture f;
    f.connection->setOnReady([&] { f.connection->close(); });
    f.start();
    EXPECT_EQ(f.events, (Events{"close:none"}));
    EXPECT_EQ(f.peer->receivesAsked(), 0u);
}

// Both a delivery and a send are pending when the owner lets go. The queued work must neither call
// back nor report a close, yet the transport still gets cancelled.
TEST(FramedLifecycle, aDroppedConnectionDoesNothingFurther) {
    FramedFixture f;
    f.connection->setOnFrame(f.recordFrames());
    f.start();
    f.peer->deliver(frame("never"));
    f.connection->sendFrame(bytesOf("out"));
    f.connection.reset();
    f.queue.runUntilIdle();
    EXPECT_TRUE(f.events.empty());
    EXPECT_TRUE(f.peer->isCancelled());
}

// Framing mode governs only how input is parsed: frames are written here although the fixture is
// in line mode. An empty payload is four zero bytes, a line gains "\n", and raw bytes go out
// unchanged.
TEST(FramedSend, writesTheFrameAndLineFormats) {
    FramedFixture f(false);
    f.start();
    f.connection->sendLine("HELLO 1");
    f.connection->sendFrame(Bytes{});
    const Bytes kept = bytesOf("abc");
    f.connection->sendFrame(kept);
    f.connection->sendRaw(Bytes{9});
    f.connection->sendFrame(bytesOf("handed over"));
    f.connection->sendFrame(Bytes{});
    EXPECT_EQ(f.peer->sent(), concat({bytesOf("HELLO 1\n"), Bytes{0, 0, 0, 0}, Bytes{0, 0, 0, 3, 'a', 'b', 'c'}, {9},
                                      frame("handed over"), Bytes{0, 0, 0, 0}}));
}

TEST(FramedSend, bytesInFlightCountsUntilTheTransportReportsThemSent) {
    FramedFixture f;
    f.start();
    f.peer->holdSends();
    const Bytes kept(100);
    f.connection->sendFrame(kept);
    f.connection->sendLine("x");
    f.connection->sendFrame(Bytes(10));
    f.queue.runUntilIdle();
    // Prefixes and newlines count too: 4 + 100 for the first frame, 2 for "x\n" and 4 + 10 for the
    // last, 120 in total.
    EXPECT_EQ(f.connection->bytesInFlight(), 104 + 2 + 14);
    f.peer->releaseSends();
    f.queue.runUntilIdle();
    EXPECT_EQ(f.connection->bytesInFlight(), 0);

    f.connection->close();
    f.connection->sendFrame(bytesOf("after"));
    EXPECT_EQ(f.connection->bytesInFlight(), 0);
    // The total is still the 120 bytes from before, so the frame sent after closing was dropped.
    EXPECT_EQ(f.peer->sent().size(), 120u);
}

TEST(FramedSend, aFailedSendClosesWithItsErrorAndIsNoLongerCounted) {
    FramedFixture f;
    f.start();
    f.peer->failSends(std::make_error_code(std::errc::broken_pipe));
    f.connection->sendFrame(bytesOf("x"));
    // Four prefix bytes and one payload byte are counted until the queue reports the failure,
    // which must take them off again as a success would.
    EXPECT_EQ(f.connection->bytesInFlight(), 5);
    f.queue.runUntilIdle();
    EXPECT_EQ(f.connection->bytesInFlight(), 0);
    const auto* network = errorAs<NetworkError>(f.closeError);
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->code, std::make_error_code(std::errc::broken_pipe));
}
