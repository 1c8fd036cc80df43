/*
 * Checks how RelayHostAgent keeps a room registered at a relay and takes in the phones announced
 * there. The first connection it dials is the control connection, which carries HOST, the pings
 * and the INCOMING lines; an accepted announcement gets a further connection of its own, and a
 * lost control connection is replaced after a wait. All of these land in relay.dialled in the
 * order they were opened, so tests address them by index. Time is virtual, which lets waits be
 * checked to the millisecond.
 */
#include "ScriptedRelay.hpp"

#include "kit/reach/RelayHostAgent.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

const std::string room = "0123456789abcdef0123456789abcdef";

// relay comes first because the initializer of agent uses its connector; members are destroyed in
// reverse, so it also outlives the agent. The callbacks capture this, so a fixture must stay where
// it was built.
struct AgentFixture {
    ScriptedRelay relay;
    std::shared_ptr<RelayHostAgent> agent =
        RelayHostAgent::make({"relay.test", 7700}, room, relay.connector());
    std::vector<std::string> statuses;
    std::vector<std::shared_ptr<FramedConnection>> incoming;

    AgentFixture() {
        agent->setOnStatus([this](const RelayHostAgent::Status& s) { statuses.push_back(s.description()); });
        agent->setOnIncoming([this](std::shared_ptr<FramedConnection> c) { incoming.push_back(std::move(c)); });
    }

    // This stays the first connection ever dialled. After a retry it names the dead one, and the
    // current one is relay.last().
    ScriptedRelay::Dialled& control() { return relay.dialled.at(0); }

    void startOnline() {
        agent->start();
        relay.run();
        relay.say(relay.last(), "OK\n");
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_EQ(statuses.back(), "online");
    }
    // The relay drops the newest connection.
    void lose() {
        // This hits the control connection only while that is the newest; after an INCOMING the
        // newest is an accept.
        relay.last().peer->finish();
        relay.run();
    }
};

TEST(RelayHostAgent, registersItsRoomThenPingsEveryTwentySeconds) {
    AgentFixture f;
    f.agent->start();
    f.relay.run();
    ASSERT_EQ(f.relay.dialled.size(), 1u);
    EXPECT_EQ(f.control().host, "relay.test");
    EXPECT_EQ(f.control().port, 7700);
    EXPECT_FALSE(f.control().framing);
    EXPECT_EQ(f.control().sentText(), "HOST " + room + "\n");
    EXPECT_EQ(f.statuses, (std::vector<std::string>{"connecting"}));

    f.relay.say(f.control(), "OK\n");
    EXPECT_EQ(f.statuses, (std::vector<std::string>{"connecting", "online"}));
    // Empties the record of sent bytes, so the comparisons below see pings without the HOST line.
    f.control().peer->takeSent();

    f.relay.queue.advance(20s - 1ms);
    EXPECT_EQ(f.control().sentText(), "");
    f.relay.queue.advance(1ms);
    EXPECT_EQ(f.control().sentText(), "PING\n");
    // Answers to pings, and lines nobody knows, change nothing.
    f.relay.say(f.control(), "PONG\nWHATEVER\n");
    f.relay.queue.advance(40s);
    // The record is not emptied between checks, so it holds the pings of 20, 40 and 60 seconds.
    EXPECT_EQ(f.control().sentText(), "PING\nPING\nPING\n");
    EXPECT_EQ(f.statuses.size(), 2u);
    EXPECT_EQ(f.relay.dialled.size(), 1u);
}

TEST(RelayHostAgent, backsOffOneTwoFourEightSixteenThirtyAndResetsAfterOK) {
    AgentFixture f;
    f.agent->start();
    f.relay.run();

    // Drops the newest connection, then checks that nothing is dialled one millisecond before the
    // wait is over and exactly one attempt is made when it is. Each call leaves a fresh attempt
    // under way, which the next call drops in turn.
    auto expectNextAttemptAfter = [&](double wait) {
        const auto before = f.relay.dialled.size();
        f.lose();
        // Each loss is reported before its wait starts.
        ASSERT_EQ(f.statuses.back(), "retrying: connection closed") << wait;
        f.relay.queue.advance(seconds(wait) - 1ms);
        EXPECT_EQ(f.relay.dialled.size(), before) << "too early for the wait of " << wait;
        f.relay.queue.advance(1ms);
        EXPECT_EQ(f.relay.dialled.size(), before + 1) << "no attempt after " << wait;
        EXPECT_EQ(f.statuses.back(), "connecting");
    };
    // The wait doubles up to 16 and is then capped, at 30 instead of 32. No attempt here gets an
    // OK, so merely reaching the relay must not reset the wait.
    for (double wait : {1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) expectNextAttemptAfter(wait);

    f.relay.say(f.relay.last(), "OK\n");
    ASSERT_EQ(f.statuses.back(), "online");
    expectNextAttemptAfter(1.0);
    // The attempt made after the one-second wait got no OK, so doubling goes on from there.
    expectNextAttemptAfter(2.0);
}

TEST(RelayHostAgent, aRefusalIsRetriedWithTheRelaysReason) {
    AgentFixture f;
    f.agent->start();
    f.relay.run();
    f.relay.say(f.control(), "ERR room taken\n");
    EXPECT_TRUE(f.control().peer->isCancelled());
    EXPECT_EQ(f.statuses, (std::vector<std::string>{"connecting", "retrying: relay refused: room taken"}));
    // A refusal takes the same path as a loss: the first wait is one second and the next attempt
    // sends the full HOST line again.
    f.relay.queue.advance(1s);
    EXPECT_EQ(f.relay.dialled.size(), 2u);
    EXPECT_EQ(f.relay.last().sentText(), "HOST " + room + "\n");
}

TEST(RelayHostAgent, acceptsAnAnnouncedPhoneAndDeliversTheFrameThatCameWithOK) {
    AgentFixture f;
    f.startOnline();
    f.relay.say(f.control(), "INCOMING\n");  // no id: nothing to accept
    EXPECT_EQ(f.relay.dialled.size(), 1u);

    f.relay.say(f.control(), "INCOMING 42\n");
    ASSERT_EQ(f.relay.dialled.size(), 2u);
    // A reference into dialled is good only until the next dial, since push_back may move the
    // elements. Nothing is dialled while this one is in use.
    auto& accept = f.relay.last();
    EXPECT_EQ(accept.host, "relay.test");
    EXPECT_FALSE(accept.framing);
    EXPECT_EQ(accept.sentText(), "ACCEPT 42\n");
    EXPECT_TRUE(f.incoming.empty());

    // Both frames are complete; "sec" is a payload of three bytes, not a fragment. They arrive
    // together with the OK, before anyone has set a frame handler, and must be kept in order.
    f.relay.say(accept, "OK\n" + wireFrame("first") + wireFrame("sec"));
    ASSERT_EQ(f.incoming.size(), 1u);
    auto connection = f.incoming[0];
    EXPECT_TRUE(connection->isFramingEnabled());
    std::vector<std::string> frames;
    connection->setOnFrame([&](Bytes payload) { frames.emplace_back(textOf(payload)); });
    f.relay.run();
    EXPECT_EQ(frames, (std::vector<std::string>{"first", "sec"}));
    EXPECT_EQ(f.agent->pendingAccepts(), 0u);
    // The control connection goes on reading lines.
    f.relay.say(f.control(), "INCOMING 43\n");
    EXPECT_EQ(f.relay.dialled.size(), 3u);
}

TEST(RelayHostAgent, closesAcceptsThatAreRefusedOrLeftWithoutAnswer) {
    AgentFixture f;
    f.startOnline();
    // Two announcements in one write must be handled as two lines. The accept for a becomes
    // dialled[1] and the one for b dialled[2].
    f.relay.say(f.control(), "INCOMING a\nINCOMING b\n");
    ASSERT_EQ(f.relay.dialled.size(), 3u);
    auto& refused = f.relay.dialled[1];
    auto& silent = f.relay.dialled[2];

    f.relay.say(refused, "ERR gone\n");
    EXPECT_TRUE(refused.peer->isCancelled());
    EXPECT_EQ(f.agent->pendingAccepts(), 1u);

    // The clock has not moved since the accepts were dialled, so the silent one is given up
    // exactly 15 seconds after its start.
    f.relay.queue.advance(15s - 1ms);
    EXPECT_FALSE(silent.peer->isCancelled());
    f.relay.queue.advance(1ms);
    EXPECT_TRUE(silent.peer->isCancelled());
    EXPECT_EQ(f.agent->pendingAccepts(), 0u);
    EXPECT_TRUE(f.incoming.empty());
    // A failed accept concerns one phone only; the registration stays up and no status is
    // reported.
    EXPECT_EQ(f.statuses.back(), "online");
}

TEST(RelayHostAgent, holdsAtMostSixteenAcceptsAtOnce) {
    AgentFixture f;
    f.startOnline();
    std::string burst;
    for (int i = 0; i < 20; ++i) burst += "INCOMING " + std::to_string(i) + "\n";
    f.relay.say(f.control(), burst);
    EXPECT_EQ(f.agent->pendingAccepts(), 16u);
    // One control connection and 16 accepts make 17. The announcements 16 to 19 are dropped, not
    // queued: once a place is free, the next dial is for "late".
    EXPECT_EQ(f.relay.dialled.size(), 17u);

    // One answered frees a place for the next announcement.
    f.relay.say(f.relay.dialled[1], "OK\n");
    EXPECT_EQ(f.incoming.size(), 1u);
    f.relay.say(f.control(), "INCOMING late\n");
    EXPECT_EQ(f.relay.dialled.size(), 18u);
    EXPECT_EQ(f.relay.last().sentText(), "ACCEPT late\n");
}

TEST(RelayHostAgent, stopReportsStoppedAndNoRetryFollows) {
    {
        AgentFixture f;  // never started
        f.agent->stop();
        f.relay.run();
        EXPECT_EQ(f.statuses, (std::vector<std::string>{"stopped"}));
    }
    {
        AgentFixture f;  // before any OK
        f.agent->start();
        f.relay.run();
        f.agent->stop();
        f.relay.run();
        EXPECT_TRUE(f.control().peer->isCancelled());
        EXPECT_EQ(f.statuses, (std::vector<std::string>{"connecting", "stopped"}));
        // Longer than the longest wait of 30 seconds, so a retry that survived the stop would show
        // up.
        f.relay.queue.advance(120s);
        EXPECT_EQ(f.relay.dialled.size(), 1u);
    }
    {
        AgentFixture f;  // while a retry is already scheduled
        f.agent->start();
        f.relay.run();
        f.lose();
        f.agent->stop();
        f.relay.run();
        f.relay.queue.advance(120s);
        EXPECT_EQ(f.relay.dialled.size(), 1u);
        EXPECT_EQ(f.statuses.back(), "stopped");

        // Starting again registers at once, with the back-off as it stood.
        f.agent->start();
        f.relay.run();
        EXPECT_EQ(f.relay.dialled.size(), 2u);
        f.lose();
        // The loss before the stop used up the one-second wait, so this one lasts two: stopping
        // and starting leave the back-off alone, and only an OK resets it.
        f.relay.queue.advance(2s - 1ms);
        EXPECT_EQ(f.relay.dialled.size(), 2u);
        f.relay.queue.advance(1ms);
        EXPECT_EQ(f.relay.dialled.size(), 3u);
    }
}

TEST(RelayHostAgent, leavesAcceptsUnderWayAloneWhenStopped) {
    AgentFixture f;
    f.startOnline();
    f.relay.say(f.control(), "INCOMING 7\n");
    f.agent->stop();
    f.relay.run();
    f.relay.say(f.relay.last(), "OK\n");
    // stop ends the control connection, not the accepts, so the owner can still be handed a
    // connection after "stopped" was reported.
    EXPECT_EQ(f.incoming.size(), 1u);
}

TEST(RelayHostAgent, neverPingsOnAReplacedConnection) {
    AgentFixture f;
    f.startOnline();
    // The loss falls inside a ping interval. A ping timer left over from the first connection
    // would fire at 20, 40 and 60 seconds, within the time covered below; the new one, online at
    // 6, pings at 26, 46 and 66.
    f.relay.queue.advance(5s);
    f.lose();
    f.control().peer->takeSent();
    f.relay.queue.advance(1s);
    ASSERT_EQ(f.relay.dialled.size(), 2u);
    f.relay.say(f.relay.last(), "OK\n");
    f.relay.last().peer->takeSent();
    f.relay.queue.advance(60s);
    EXPECT_EQ(f.control().sentText(), "");
    EXPECT_EQ(f.relay.last().sentText(), "PING\nPING\nPING\n");
}

TEST(RelayHostAgent, aReleasedAgentStopsActing) {
    AgentFixture f;
    f.agent->start();
    f.relay.run();
    f.lose();
    // A retry is due in one second when the last owner lets go. It must neither keep the agent
    // alive nor dial.
    f.agent.reset();
    f.relay.queue.advance(60s);
    EXPECT_EQ(f.relay.dialled.size(), 1u);
}

}  // namespace
