/*
 * Takes streams through their life on a started engine: the hello that begins one, the settings,
 * pings and status requests it sends, and the ways it ends. A phone first opens an authenticated
 * session, and only its hello turns that into the stream. Several tests therefore keep a second
 * session that never says hello, to show that a rule touches the stream alone. Time is virtual:
 * settle runs what is queued, and advance moves the clock that the silence check and the closing
 * depend on.
 */
#include "tests/host/engine/SessionFixture.hpp"

#include "kit/mac/MacStatus.hpp"
#include "kit/mac/StatusRequest.hpp"
#include "kit/protocol/messages/HostInfo.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// Only the latest change counts, and an assertion that was never changed reads as not held.
bool displayHeldAwake(SessionFixture& f) {
    const auto& changes = f.assertions->at(PowerAssertion::Kind::preventIdleDisplaySleep)->changes;
    return !changes.empty() && changes.back();
}

// Counts under the fake's own mutex, so an event being recorded meanwhile can't disturb the walk.
std::size_t releases(SessionFixture& f) {
    std::lock_guard lock(f.input->mutex);
    return std::count(f.input->events.begin(), f.input->events.end(), InputEvent(InputEvent::ReleaseAll{}));
}

}  // namespace

TEST(StreamingSession, startsWithHostInfoAndEndsEverythingItStarted) {
    SessionFixture f;
    // Saved under another name than the one the phone connects with, so that the stored name below
    // proves the hello updated the record.
    const auto device = f.addPairing("phone-1", "Old Name");
    auto phone = f.connect("192.168.1.30", device.deviceID, "Desk Phone");
    phone->startSession(device.secret);
    phone->hello();
    f.settle();

    ASSERT_EQ(phone->count(MessageType::hostInfo), 1u);
    // Nothing is in front on this host yet: the phone learns that too.
    EXPECT_EQ(phone->lastJSON<FrontAppInfo>(MessageType::frontApp), (FrontAppInfo{"", ""}));
    ASSERT_TRUE(f.engine->streaming());
    EXPECT_EQ(f.engine->activeSession.get(), (SessionSummary{"Desk Phone", PathKind::lan, std::nullopt, {}}));
    EXPECT_TRUE(displayHeldAwake(f));
    EXPECT_TRUE(f.log.contains("session started with Desk Phone via lan"));
    const auto stored = f.engine->store().pairedDevices();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].deviceName, "Desk Phone");
    EXPECT_TRUE(stored[0].lastSeen);
    // The published list has to match the store, or what observers see would differ from what is
    // saved.
    EXPECT_EQ(f.engine->pairedDevices.get(), stored);

    // The same session saying hello again starts over without ending itself.
    phone->hello();
    f.settle();
    // The second host info proves that the hello was handled. No release of input so far proves
    // that the stream wasn't torn down on the way, because its real end below records exactly one.
    EXPECT_EQ(phone->count(MessageType::hostInfo), 2u);
    EXPECT_FALSE(phone->isClosed());
    EXPECT_EQ(releases(f), 0u);

    phone->sendJSON(MessageType::bye, ByeInfo{"ended"});
    f.advance(0.3);
    EXPECT_EQ(phone->byeReason(), "bye");
    EXPECT_TRUE(phone->isClosed());
    EXPECT_TRUE(f.log.contains("session with Desk Phone ended on purpose"));
    EXPECT_FALSE(f.engine->streaming());
    EXPECT_FALSE(f.engine->activeSession.get());
    EXPECT_FALSE(displayHeldAwake(f));
    EXPECT_EQ(releases(f), 1u);
    EXPECT_TRUE(f.engine->sessions().empty());
}

TEST(StreamingSession, howItEndsIsLogged) {
    struct Case {
        const char* name;
        std::function<void(SessionFixture&, TestPhone&)> end;
        std::string line;
        // Empty where the link itself fails: no bye can reach the phone then, and the check is
        // skipped.
        std::optional<std::string> bye;  // what the phone was told
    };
    // Only a bye with the reason "ended" and the host's own disconnect are logged as on purpose.
    // Another reason, or a bye without a body, gets the plain line.
    const Case cases[] = {
        {"bye ended", [](SessionFixture&, TestPhone& p) { p.sendJSON(MessageType::bye, ByeInfo{"ended"}); },
         "session with Test Phone ended on purpose", "bye"},
        {"bye for another reason",
         [](SessionFixture&, TestPhone& p) { p.sendJSON(MessageType::bye, ByeInfo{"disconnected"}); },
         "session with Test Phone ended", "bye"},
        {"empty bye", [](SessionFixture&, TestPhone& p) { p.send(MessageType::bye); }, "session with Test Phone ended",
         "bye"},
        {"the Mac's Disconnect", [](SessionFixture& f, TestPhone&) { f.engine->disconnect(); },
         "session with Test Phone ended on purpose", "Disconnected from the computer"},
        {"connection lost", [](SessionFixture&, TestPhone& p) { p.channel->fail(nullptr); },
         "session with Test Phone ended: connection closed", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new engine for each case keeps the log and sessions of one ending out of the next.
        SessionFixture f;
        auto phone = f.openStream();
        ASSERT_TRUE(f.engine->streaming()) << c.name;
        c.end(f, *phone);
        f.advance(0.3);
        EXPECT_FALSE(f.engine->streaming()) << c.name;
        EXPECT_TRUE(f.engine->sessions().empty()) << c.name;
        EXPECT_TRUE(f.log.contains(c.line)) << c.name << ": " << f.log.lines().back();
        if (c.bye) {
            EXPECT_EQ(phone->byeReason(), c.bye) << c.name;
        }
    }
}

TEST(StreamingSession, disconnectWithoutAStreamDoesNothing) {
    SessionFixture f;
    // Established but without a hello, so the engine has a session and no stream for disconnect to
    // act on.
    auto phone = f.openSession();
    phone->send(MessageType::ping);
    f.settle();
    f.engine->disconnect();
    f.advance(1);
    EXPECT_FALSE(phone->isClosed());
    EXPECT_EQ(f.engine->sessions().size(), 1u);
}

TEST(StreamingSession, silenceOfMoreThanTwentySecondsEndsOnlyTheStream) {
    SessionFixture f;
    auto streaming = f.openStream();
    auto other = f.openSession();
    other->send(MessageType::ping);
    f.settle();
    // The silence check runs every 5 s from the start; the stream's last
    // word came at 0 s, so at 20 s it has been silent for exactly 20 s.
    f.advance(20);
    EXPECT_FALSE(streaming->isClosed());
    // The check at 20 s finds exactly 20 s of silence, which is not yet too much, and the next one
    // is due at 25 s. This stops at 24.9 s, still open; the 0.5 s below passes 25 s and the stream
    // ends.
    f.advance(4.9);
    EXPECT_FALSE(streaming->isClosed());
    f.advance(0.5);
    EXPECT_TRUE(streaming->isClosed());
    EXPECT_EQ(streaming->byeReason(), "the iPhone stopped answering");
    EXPECT_TRUE(f.log.contains("Test Phone stopped answering"));
    EXPECT_TRUE(f.log.contains("session with Test Phone ended"));
    // A session that does not stream is not held to it.
    f.advance(60);
    // By now this session has been silent for 85.4 s, more than four times what ended the stream.
    EXPECT_FALSE(other->isClosed());
}

TEST(StreamingSession, aPhoneThatKeepsTalkingKeepsItsStream) {
    SessionFixture f;
    auto phone = f.openStream();
    // Eight rounds make 120 s in all, far beyond the 20 s limit, but no single gap is longer than
    // 15 s: each ping starts the silence anew.
    for (int i = 0; i < 8; ++i) {
        f.advance(15);
        phone->send(MessageType::ping, {std::uint8_t(i)});
        f.settle();
    }
    EXPECT_FALSE(phone->isClosed());
    EXPECT_EQ(phone->count(MessageType::pong), 8u);
}

TEST(StreamingSession, onlyTheStreamingSessionsSettingsAreTaken) {
    SessionFixture f;
    auto streaming = f.openStream();
    auto other = f.openSession();
    // Starts from the phone's own info and changes two fields. Both sessions send this same value,
    // so the sender is all that decides whether it is taken.
    auto changed = streaming->clientInfo();
    changed.audio = true;
    changed.frameRate = FrameRate::fps30;
    other->sendJSON(MessageType::settings, changed);
    f.settle();
    EXPECT_NE(f.engine->streaming()->info, changed);
    streaming->sendJSON(MessageType::settings, changed);
    // Broken JSON goes last on purpose: it must leave the settings just taken as they are.
    streaming->send(MessageType::settings, bytesOf("{"));
    f.settle();
    EXPECT_EQ(f.engine->streaming()->info, changed);
    for (const auto& [id, session] : f.engine->sessions()) {
        if (session != f.engine->streaming()) {
            // Settings don't give a session an info either; one that never said hello stays
            // without.
            EXPECT_FALSE(session->info);
        }
    }
}

TEST(StreamingSession, aStatusRequestFromTheStreamIsAnswered) {
    SessionFixture f;
    auto streaming = f.openStream();
    auto other = f.openSession();
    other->sendJSON(MessageType::status, StatusRequest{});
    streaming->sendJSON(MessageType::status, StatusRequest{600, true});
    f.settle();
    EXPECT_EQ(other->count(MessageType::status), 0u);
    const auto status = streaming->lastJSON<MacStatus>(MessageType::status);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->hostName, "Test Mac");
    // Nothing in this test turns it on: the fixture's engine starts with keep-awake on.
    EXPECT_TRUE(status->keepAwake);
    EXPECT_TRUE(f.log.contains("status for the widgets, with a picture"));
}

TEST(StreamingSession, removingAPairingEndsItsSessionsAndItsWayBack) {
    SessionFixture f;
    const auto device = f.addPairing("phone-1");
    const auto keep = f.addPairing("phone-2", "Other Phone");
    auto streaming = f.connect("192.168.1.30", device.deviceID);
    streaming->startSession(device.secret);
    streaming->hello();
    // A second session of the same device, without a stream, shows that removal goes by device and
    // not by who is streaming.
    auto second = f.connect("192.168.1.30", device.deviceID);
    second->startSession(device.secret);
    auto other = f.connect("192.168.1.30", keep.deviceID, "Other Phone");
    other->startSession(keep.secret);
    f.settle();

    f.engine->removeDevice(device);
    f.advance(0.3);
    EXPECT_EQ(streaming->byeReason(), "This iPhone was removed on the computer");
    EXPECT_EQ(second->byeReason(), "This iPhone was removed on the computer");
    EXPECT_TRUE(streaming->isClosed() && second->isClosed());
    EXPECT_FALSE(other->isClosed());
    EXPECT_FALSE(f.engine->activeSession.get());
    // The other phone's record still equals the one saved at the top, although it has opened a
    // session since: it never said hello.
    EXPECT_EQ(f.engine->pairedDevices.get(), std::vector{keep});

    auto back = f.connect("192.168.1.30", device.deviceID);
    // The secret is the one that worked before, so it is the removed pairing that keeps the phone
    // from being established.
    back->startSession(device.secret);
    f.settle();
    EXPECT_TRUE(back->isClosed());
    EXPECT_FALSE(back->isEstablished());
}

// A phone that asks and never reads does not make the host hold answers.
TEST(StreamingSession, repliesWaitForTheConnectionToDrain) {
    SessionFixture f;
    auto phone = f.openStream();
    // Belongs to the streaming session, so this reference is good only while the stream lasts.
    auto& channel = *f.engine->streaming()->channel;
    const auto pongs = phone->count(MessageType::pong);
    const auto statuses = phone->count(MessageType::status);
    // From here the host's bytes stay in flight, which is what the limit is measured on.
    f.hostLink->holdSends();
    const Bytes big(600'000, 0x5a);
    // The backlog is looked at before each answer. The first ping finds nothing in flight and the
    // second about 600,000 bytes, still under the limit; the third finds about 1,200,000 and gets
    // no pong. The backlog can thus pass the limit by part of one answer.
    for (int i = 0; i < 3; ++i) {
        phone->send(MessageType::ping, big);
        f.settle();
    }
    // Two pongs fit under the limit before the third would go.
    EXPECT_GE(channel.bytesInFlight(), HostSession::replyBacklogLimit);
    EXPECT_LT(channel.bytesInFlight(), 2 * HostSession::replyBacklogLimit);
    phone->sendJSON(MessageType::status, StatusRequest{});
    f.settle();
    f.hostLink->releaseSends();
    f.settle();
    // Answers skipped while the link was full are dropped, not kept for later: the third ping and
    // the status request stay unanswered after the release.
    EXPECT_EQ(phone->count(MessageType::pong), pongs + 2);
    EXPECT_EQ(phone->count(MessageType::status), statuses);
    EXPECT_EQ(phone->last(MessageType::pong), big);

    // Drained, it answers again, byte for byte.
    phone->send(MessageType::ping, bytesOf("again"));
    phone->sendJSON(MessageType::status, StatusRequest{});
    f.settle();
    EXPECT_EQ(phone->last(MessageType::pong), bytesOf("again"));
    EXPECT_EQ(phone->count(MessageType::status), statuses + 1);
}

// A phone's name is cut before the host keeps, shows or logs it.
TEST(StreamingSession, aLongNameIsCutToSixtyFourCharacters) {
    SessionFixture f;
    const auto device = f.addPairing("long-name", "Short");
    // The name arrives twice, here in the handshake and again in the hello below. They differ so
    // that the checks can tell which of the two was cut.
    auto phone = f.connect("192.168.1.30", device.deviceID, std::string(10'000, 'h'));
    phone->startSession(device.secret);
    auto info = phone->clientInfo();
    // Each character here is two code points: the cut keeps them whole.
    std::string name;
    // An "e" and a combining accent, three bytes in all. The 64 characters that remain are 128
    // code points and 192 bytes, so a cut that counted either of those would give a shorter name.
    for (int i = 0; i < 5'000; ++i) name += "e\xCC\x81";
    info.deviceName = name;
    phone->sendJSON(MessageType::clientHello, info);
    f.settle();
    ASSERT_EQ(phone->count(MessageType::hostInfo), 1u);

    std::string cut;
    for (int i = 0; i < 64; ++i) cut += "e\xCC\x81";
    ASSERT_TRUE(f.engine->activeSession.get());
    EXPECT_EQ(f.engine->activeSession.get()->deviceName, cut);
    EXPECT_TRUE(f.log.contains("session started with " + cut + " via lan"));
    const auto stored = f.engine->pairedDevices.get();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].deviceName, cut);

    // Dropping the phone closes its link. The line about the end carries the handshake's name,
    // where the one about the start had the hello's.
    phone.reset();
    f.settle();
    EXPECT_EQ(f.log.countContaining("session with " + std::string(64, 'h') + " ended"), 1u);
    // No line in the log may hold even one character more of the uncut name.
    EXPECT_EQ(f.log.countContaining(std::string(65, 'h')), 0u);
}
