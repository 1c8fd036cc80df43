/*
 * Joins two framed connections through an in-memory transport and follows one conversation from a
 * text line through binary frames to the close, all driven by a hand-run queue.
 */
#include "kit/base/ManualQueue.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "kit/protocol/transport/MemoryTransport.hpp"

#include <gtest/gtest.h>

using namespace vel;

// Two connections joined in memory talk to each other in both modes, and
// closing one ends the other's stream.
TEST(FramedConnectionPair, framesAndLinesCrossAJoinedPair) {
    ManualQueue queue;
    auto link = MemoryTransport::pair(queue, 3);
    auto dialler = FramedConnection::make(std::move(link.first), queue, false);
    auto listener = FramedConnection::make(std::move(link.second), queue, false);
    std::vector<std::string> seen;
    ErrorPtr listenerError;
    bool listenerClosed = false;
    listener->setOnClose([&](ErrorPtr error) {
        listenerClosed = true;
        listenerError = error;
    });
    listener->readLine([&](std::string line) {
        seen.push_back("line:" + line);
        // The switch happens inside the line callback because the dialler's frames follow directly
        // behind the line, and the bytes after it must be read as frames.
        listener->enableFraming();
        listener->setOnFrame([&](Bytes payload) { seen.push_back("frame:" + std::string(textOf(payload))); });
    });
    dialler->setOnReady([&] {
        dialler->sendLine("HELLO relay");
        dialler->enableFraming();
        dialler->sendFrame(bytesOf("one"));
        // An empty payload still counts as a frame and arrives as one.
        dialler->sendFrame(bytesOf(""));
        dialler->sendFrame(bytesOf("three"));
    });
    dialler->start();
    listener->start();
    queue.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"line:HELLO relay", "frame:one", "frame:", "frame:three"}));
    // Once the queue is idle, nothing sent is still counted as outstanding.
    EXPECT_EQ(dialler->bytesInFlight(), 0);
    dialler->close();
    queue.runUntilIdle();
    ASSERT_TRUE(listenerClosed);
    ASSERT_NE(errorAs<FramedConnection::Failure>(listenerError), nullptr);
    EXPECT_EQ(listenerError->description(), "connection closed");
}
