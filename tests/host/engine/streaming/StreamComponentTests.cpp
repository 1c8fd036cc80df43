// The streaming session's components alone, on a manual queue.

#include "tests/host/engine/streaming/FakeStreamTarget.hpp"

#include "host/engine/streaming/PointerTimer.hpp"
#include "host/engine/streaming/SoundStream.hpp"
#include "host/engine/streaming/VideoStream.hpp"
#include "kit/base/VelJSON.hpp"
#include "host/media/TestPatternGenerator.hpp"
#include "kit/media/VideoError.hpp"
#include "kit/protocol/messages/CursorPosition.hpp"

#include <gtest/gtest.h>

#include <future>

using namespace vel;
using namespace vel::testing;

namespace {

// A video stream with a warmed-up encoder and a phone already started, so a test can begin with a
// picture or a frame. The hooks count encoder changes and collect failure texts.
struct Video {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<EncoderWarmUp> warmUp = std::make_shared<EncoderWarmUp>();
    std::shared_ptr<FakeStreamTarget> phone = std::make_shared<FakeStreamTarget>();
    H264Encoder* encoder = nullptr;
    int changes = 0;
    std::vector<std::string> failures;
    std::shared_ptr<VideoStream> stream;

    Video() {
        std::promise<void> warm;
        warmUp->start(0, nullptr, [&] { warm.set_value(); });
        // Blocks until the warm-up reports that it is done. Without this wait the stream might
        // refuse to make an encoder for the first picture.
        warm.get_future().wait();
        VideoStream::Hooks hooks;
        hooks.encoderChanged = [this] { ++changes; };
        hooks.failed = [this](const std::string& text) { failures.push_back(text); };
        stream = VideoStream::make(
            queue,
            [this](const H264Encoder::Config& config) {
                auto made = std::make_unique<H264Encoder>(config);
                // The stream owns the encoder; this pointer is kept only to flush it. It is
                // replaced with each new encoder and must not be used once the stream has let its
                // encoder go.
                encoder = made.get();
                return made;
            },
            warmUp, hooks);
        onQueue(*queue, [&] { stream->start(phone); });
    }
    // Stops the stream as a queue task, as for its other calls. A test may have dropped the stream
    // already, hence the check.
    ~Video() {
        if (stream) onQueue(*queue, [&] { stream->stop(); });
    }
    // Encodes one picture and lets its frame reach the gate.
    void show(TestPatternGenerator& pattern) {
        onQueue(*queue, [&] { stream->encode(pattern.nextFrame(), 0, false); });
        // Flushing makes the encoder hand out the picture it may still hold, and the queue then
        // has to run once more to carry that frame to the phone.
        if (encoder) encoder->flush();
        queue->runUntilIdle();
    }
    // Hands a made-up frame straight to send, past the encoder. The payload is the same either
    // way, so only the keyframe flag and the phone's backlog decide whether it goes.
    void gate(bool keyframe) {
        VideoFrame frame;
        frame.isKeyframe = keyframe;
        frame.width = 320;
        frame.height = 200;
        frame.payload = {0, 0, 0, 1, 0x65};
        onQueue(*queue, [&] { stream->send(frame); });
    }
};

TEST(VideoStream, theCongestionGateHoldsBackUntilAKeyFrameFits) {
    Video v;
    struct Step {
        const char* name;
        std::int64_t inFlight;
        bool keyframe;
        std::size_t sentAfter;
    };
    // The steps build on one another and sentAfter is a running total. The fourth drops a key
    // frame for the backlog and leaves it at 2; the fifth has an empty link and is still held,
    // because a frame after a gap needs a key frame first; the sixth brings it to 3.
    const Step steps[] = {
        {"a new phone waits for a key frame", 0, false, 0},
        {"the key frame goes", 0, true, 1},
        {"then every frame", 0, false, 2},
        {"a backed-up link drops even a key frame", 20'000'000, true, 2},
        {"and waits for a key frame again", 0, false, 2},
        {"the next key frame that fits resumes", 0, true, 3},
    };
    for (const auto& step : steps) {
        v.phone->inFlight = step.inFlight;
        v.gate(step.keyframe);
        EXPECT_EQ(v.phone->count(MessageType::videoFrame), step.sentAfter) << step.name;
    }
    // The same phone again keeps its place; another one starts waiting.
    onQueue(*v.queue, [&] { v.stream->start(v.phone); });
    // An ordinary frame goes out as the fourth, so starting the same phone again did not put it
    // back to waiting.
    v.gate(false);
    EXPECT_EQ(v.phone->count(MessageType::videoFrame), 4u);
    auto other = std::make_shared<FakeStreamTarget>();
    onQueue(*v.queue, [&] { v.stream->start(other); });
    // The new phone has had no key frame, so an ordinary one is of no use to it and is held.
    v.gate(false);
    EXPECT_TRUE(other->sent.empty());
}

TEST(VideoStream, thePhoneIsToldTheRunningEncodersRateNotTheNextOne) {
    Video v;
    TestPatternGenerator pattern(320, 200);
    EXPECT_EQ(v.stream->fps(), 60);  // no encoder: the rate asked for
    v.stream->setTargetFPS(30);
    EXPECT_EQ(v.stream->fps(), 30);
    v.show(pattern);
    ASSERT_TRUE(v.stream->hasEncoder());
    EXPECT_EQ(v.changes, 1);
    EXPECT_EQ(v.stream->size(), (Size{320, 200}));

    // A new rate takes effect with the next picture's encoder; until then
    // the phone decodes the running one's.
    v.stream->setTargetFPS(60);
    // No picture has come since the change, so the encoder made for 30 is still the one running.
    EXPECT_EQ(v.stream->fps(), 30);
    v.show(pattern);
    // The picture has the same size as before; the new rate alone is reason to replace the
    // encoder.
    EXPECT_EQ(v.changes, 2);
    EXPECT_EQ(v.stream->fps(), 60);
    EXPECT_GE(v.phone->count(MessageType::videoFrame), 1u);

    onQueue(*v.queue, [&] { v.stream->stop(); });
    EXPECT_FALSE(v.stream->hasEncoder());
    EXPECT_EQ(v.stream->size(), Size{});
    // With the encoder gone, the answer is again the rate asked for, which is 60 since the last
    // change.
    EXPECT_EQ(v.stream->fps(), 60);
}

TEST(VideoStream, noEncoderBeforeTheWarmUpNorWithoutAPhonesRequest) {
    auto queue = std::make_shared<ManualQueue>("velmora.host");
    // Never started, so it stays cold for the whole test.
    auto cold = std::make_shared<EncoderWarmUp>();
    int made = 0;
    auto stream = VideoStream::make(
        queue,
        [&](const H264Encoder::Config& config) {
            ++made;
            return std::make_unique<H264Encoder>(config);
        },
        cold, {});
    auto phone = std::make_shared<FakeStreamTarget>();
    TestPatternGenerator pattern(320, 200);
    // The first picture has no phone and the second has one but no finished warm-up, so each
    // condition is tried by itself. The rate and size play no part, as the factory is not reached.
    onQueue(*queue, [&] {
        stream->encode(pattern.nextFrame(), 0, true);  // no phone yet
        stream->start(phone);
        stream->encode(pattern.nextFrame(), 0, true);  // still cold
    });
    EXPECT_EQ(made, 0);
    onQueue(*queue, [&] { stream->stop(); });
}

TEST(VideoStream, anEncoderThatCannotBeMadeIsReportedAndTheNextPictureTriesAgain) {
    Video v;
    // The second stream borrows the fixture's queue, warm-up and phone but has a factory of its
    // own that always throws. The fixture's own stream gets no pictures here.
    auto queue = v.queue;
    int attempts = 0;
    auto stream = VideoStream::make(
        queue,
        [&](const H264Encoder::Config&) -> std::unique_ptr<H264Encoder> {
            ++attempts;
            throw VideoError(VideoError::Code::encoderUnavailable, -1);
        },
        v.warmUp, {nullptr, [&](const std::string& text) { v.failures.push_back(text); }});
    TestPatternGenerator pattern(320, 200);
    onQueue(*queue, [&] {
        stream->start(v.phone);
        stream->encode(pattern.nextFrame(), 0, false);
        stream->encode(pattern.nextFrame(), 0, false);
    });
    // One attempt for each picture: a failure does not stop later tries, and it is reported each
    // time rather than only once.
    EXPECT_EQ(attempts, 2);
    ASSERT_EQ(v.failures.size(), 2u);
    // The text carries the error's name and the number it was thrown with, here -1.
    EXPECT_EQ(v.failures[0], "Video encoder unavailable: encoderUnavailable(-1)");
    EXPECT_FALSE(stream->hasEncoder());
}

TEST(VideoStream, aPictureThatFitsTheRunningEncoderGoesStraightInAndOthersTakeTheEngineQueue) {
    Video v;
    TestPatternGenerator small(320, 200);
    TestPatternGenerator large(640, 400);
    auto inlet = v.stream->inlet();
    // Offered from the capture's side; a refused picture goes on through
    // the engine queue, as the session sends it.
    auto offer = [&](TestPatternGenerator& pattern) {
        auto picture = pattern.nextFrame();
        const auto ticket = inlet->offer(picture, 0);
        if (ticket) onQueue(*v.queue, [&] { v.stream->encodeRefused(picture, 0, *ticket); });
        return !ticket;
    };
    // Counts the frames at the phone after the current encoder has handed out all it holds, so
    // that a picture still inside it is not missed.
    auto framesAfterFlush = [&] {
        if (v.encoder) v.encoder->flush();
        v.queue->runUntilIdle();
        return v.phone->count(MessageType::videoFrame);
    };

    // This ticket is kept and used only after later pictures have gone in, to play a refused
    // picture that arrives too late.
    const auto early = inlet->offer(small.nextFrame(), 0);
    ASSERT_TRUE(early) << "no encoder yet";
    EXPECT_FALSE(offer(small)) << "the first picture makes the encoder on the engine queue";
    EXPECT_EQ(v.changes, 1);
    const auto first = framesAfterFlush();
    EXPECT_EQ(first, 1u);

    EXPECT_TRUE(offer(small)) << "the same size goes straight in";
    EXPECT_EQ(framesAfterFlush(), first + 1);
    // A refused picture older than one that went straight in is dropped.
    onQueue(*v.queue, [&] { v.stream->encodeRefused(small.nextFrame(), 0, *early); });
    // The count is unchanged: encoding the old picture now would show the phone something from
    // before what it already has.
    EXPECT_EQ(framesAfterFlush(), first + 1);

    EXPECT_FALSE(offer(large)) << "a new size makes a new encoder";
    EXPECT_EQ(v.changes, 2);
    // The encoder was remade for 640 by 400, so the small size is refused in turn and causes a
    // third change. The next small picture then fits.
    EXPECT_FALSE(offer(small)) << "the old size no longer fits";
    EXPECT_EQ(v.changes, 3);
    EXPECT_TRUE(offer(small));

    v.stream->setTargetFPS(30);
    // Size and phone are unchanged, so the refusal comes from the new rate alone. The picture on
    // the engine queue makes the fourth encoder, and the one after it goes straight in.
    EXPECT_FALSE(offer(small)) << "a new rate makes a new encoder";
    EXPECT_EQ(v.changes, 4);
    EXPECT_TRUE(offer(small));

    // Another phone's request is checked on the engine queue first; a
    // stopped stream takes nothing.
    onQueue(*v.queue, [&] { v.stream->start(std::make_shared<FakeStreamTarget>()); });
    // The first picture for the new phone is refused though its size and rate still fit. Once it
    // has passed through the engine queue, the inlet takes pictures again.
    EXPECT_FALSE(offer(small));
    EXPECT_TRUE(offer(small));
    onQueue(*v.queue, [&] { v.stream->stop(); });
    // A ticket means refused. It is not passed on to the engine queue here, because the stream is
    // stopped.
    EXPECT_TRUE(inlet->offer(small.nextFrame(), 0));
}

TEST(VideoStream, anInletThatOutlivesItsStreamTakesNothing) {
    Video v;
    TestPatternGenerator small(320, 200);
    auto inlet = v.stream->inlet();
    v.show(small);
    // Shows that the inlet was open beforehand, so the refusal below is due to the stream's end
    // and not to an encoder that was never there.
    ASSERT_FALSE(inlet->offer(small.nextFrame(), 0)) << "the running encoder takes it";
    // Let go while a phone streams, as when the host ends: the capture's
    // side still holds the inlet.
    onQueue(*v.queue, [&] { v.stream.reset(); });
    // The inlet is still valid and refuses, rather than reaching for an encoder that went with the
    // stream. The fixture's destructor finds the empty stream and skips its stop.
    EXPECT_TRUE(inlet->offer(small.nextFrame(), 0));
}

// Makes 480 samples at 48000 a second, which is 10 milliseconds of tone, and moves the position on
// by as much, so that successive blocks continue the same wave.
PcmBuffer toneBlock(std::int64_t& frame) {
    auto block = *TestPatternGenerator::tone(48000, 480, 440, frame);
    frame += 480;
    return block;
}

TEST(SoundStream, announcesEachEncoderBeforeItsPacketsAndDropsLateSound) {
    auto queue = std::make_shared<ManualQueue>("velmora.host");
    SoundStream sound(queue);
    auto phone = std::make_shared<FakeStreamTarget>();
    phone->info->audio = true;
    std::int64_t frame = 0;
    // Of the four blocks only the middle two may go out: the first comes before a phone is there,
    // and the last is marked as not shared.
    onQueue(*queue, [&] {
        sound.send(toneBlock(frame), true);  // no phone yet
        sound.start(phone);
        sound.send(toneBlock(frame), true);
        sound.send(toneBlock(frame), true);
        sound.send(toneBlock(frame), false);  // not shared
    });
    // One announcement and two packets. The announcement has to be first, since the packets cannot
    // be decoded without it.
    ASSERT_EQ(phone->sent.size(), 3u);
    EXPECT_EQ(phone->sent[0].first, MessageType::audioConfig);
    EXPECT_EQ(phone->count(MessageType::audioPacket), 2u);

    phone->inFlight = 3'000'000;
    onQueue(*queue, [&] { sound.send(toneBlock(frame), true); });
    // Sound behind a large backlog is dropped and not kept for later, so the total stays at 2.
    EXPECT_EQ(phone->count(MessageType::audioPacket), 2u);

    // A new start announces again; a phone that asks for no sound gets none.
    phone->inFlight = 0;
    onQueue(*queue, [&] {
        sound.start(phone);
        sound.send(toneBlock(frame), true);
    });
    EXPECT_EQ(phone->count(MessageType::audioConfig), 2u);
    // The phone's wish is changed without a new start, and the next block already obeys it. The
    // third packet is the one sent after the second start.
    phone->info->audio = false;
    onQueue(*queue, [&] { sound.send(toneBlock(frame), true); });
    EXPECT_EQ(phone->count(MessageType::audioPacket), 3u);
}

TEST(PointerTimer, sendsThePointerThirtyTimesASecondOnlyWhenItMovesOnTheDisplay) {
    auto queue = std::make_shared<ManualQueue>("velmora.host");
    // The timer's callback reads this variable by reference, so assigning to it moves the pointer.
    std::optional<Point> where = Point{720, 450};
    auto pointer = PointerTimer::make(queue, [&] { return where; }, [] { return Rect{0, 0, 1440, 900}; });
    auto phone = std::make_shared<FakeStreamTarget>();
    onQueue(*queue, [&] { pointer->start(phone); });

    // A tenth of a second spans about three ticks, but the pointer rests, so only the first
    // sighting is sent.
    queue->advance(seconds(0.1));
    ASSERT_EQ(phone->count(MessageType::cursor), 1u);
    // The position is sent as a share of the display: 720 / 1440 = 0.5 and 450 / 900 = 0.5.
    EXPECT_EQ(phone->sent.back().second, CursorPosition::encode(0.5f, 0.5f));
    // Standing still for a second: nothing more.
    queue->advance(seconds(1));
    EXPECT_EQ(phone->count(MessageType::cursor), 1u);

    struct Case {
        const char* name;
        std::optional<Point> where;
        bool sent;
    };
    // The order matters, because a move is measured from the last position sent. After 1440, 0 the
    // step to 1440.5, 0.2 is too small to send. 1500 lies 60 past the right edge and still counts,
    // while 2000 lies 560 past it and does not.
    const Case cases[] = {
        {"a move", Point{1440, 0}, true},
        {"less than the smallest move", Point{1440.5, 0.2}, false},
        {"just past the edge still counts", Point{1500, 0}, true},
        {"another display's pointer", Point{2000, 0}, false},
        {"unknown", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto before = phone->count(MessageType::cursor);
        where = c.where;
        // Advances by one tick, so each case gets a single chance to send.
        queue->advance(seconds(1.0 / 30));
        EXPECT_EQ(phone->count(MessageType::cursor), before + (c.sent ? 1 : 0)) << c.name;
    }

    // Stopped: the timer is gone and nothing is sent, however long.
    onQueue(*queue, [&] { pointer->stop(); });
    where = Point{10, 10};
    // The pointer has just been moved to a place on the display, so a timer still running would
    // have something to send.
    const auto sent = phone->sent.size();
    queue->advance(seconds(10));
    EXPECT_EQ(phone->sent.size(), sent);
    // No task is left on the queue, which shows that the timer itself has ended and does not
    // merely keep quiet.
    EXPECT_EQ(queue->pending(), 0u);
}

}  // namespace
