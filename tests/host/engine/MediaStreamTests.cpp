// What reaches the streaming phone: video frames from the session's encoder
// (key frames first, on request and after congestion), sound as audio
// packets, and the pointer's position.

#include "tests/host/engine/MediaFixture.hpp"

#include "kit/media/decoding/AudioDecoder.hpp"
#include "kit/media/VideoError.hpp"
#include "kit/protocol/messages/AudioConfig.hpp"
#include "kit/protocol/messages/AudioPacket.hpp"
#include "kit/protocol/messages/CursorPosition.hpp"
#include "kit/protocol/messages/HostInfo.hpp"

#include <gtest/gtest.h>

#include <future>

using namespace vel;
using namespace vel::testing;

namespace {

// A phone that is already streaming, with the encoder probe in place, ready for a test to show
// pictures and read what arrives. The installed services keep the probe's address, so the object
// must stay where it is: the declared destructor and the unique_ptr members leave it neither
// copyable nor movable.
struct Streaming {
    EncoderProbe probe;
    std::unique_ptr<SessionFixture> f;
    std::unique_ptr<TestPhone> phone;
    TestPatternGenerator pictures{320, 200};

    explicit Streaming(ClientInfo info = streamRequest(), std::function<void(HostEngine::Services&)> more = {}) {
        // The probe's encoder factory goes in first and more runs after it, so a test can replace
        // services on top of the probe.
        f = std::make_unique<SessionFixture>(HostConfig{}, probe.install(std::move(more)));
        // Pictures delivered before the warm-up ends are not encoded one by one, so the frame
        // counts in the tests rely on this wait.
        f->waitForWarmUp();
        phone = f->openSession();
        phone->sendJSON(MessageType::clientHello, info);
        f->settle();
    }
    ~Streaming() {
        // The phone goes before the fixture that opened it. The probe, being a member, goes only
        // after this body, when the fixture whose services point to it is gone.
        phone.reset();
        f.reset();
    }
    // Returns after the encoder has been flushed and the engine has settled, so frames() can be
    // read straight away.
    void showNext() { show(*f, probe, pictures.nextFrame()); }
    std::size_t frames() const { return phone->count(MessageType::videoFrame); }
};

}  // namespace

TEST(MediaVideo, theFirstFrameIsAKeyFrameAndTheEncoderIsAnnounced) {
    Streaming s;
    // The start of the session may already have sent some, so only the increase is checked.
    const auto hostInfos = s.phone->count(MessageType::hostInfo);
    s.showNext();
    s.showNext();
    s.showNext();
    const auto frames = videoFrames(*s.phone);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[0].isKeyframe);
    // An H.264 decoder needs a sequence and a picture parameter set before it can decode the first
    // frame.
    EXPECT_EQ(frames[0].parameterSets.size(), 2u);
    EXPECT_FALSE(frames[1].isKeyframe);
    // The size is that of the delivered picture, not the 1179 x 2556 viewport in the request.
    EXPECT_EQ(frames[0].width, 320);
    EXPECT_EQ(frames[0].height, 200);
    EXPECT_EQ(s.probe.made, 1);
    EXPECT_TRUE(s.f->log.contains("encoding 320x200 at 60 fps (low-latency)"));
    // The phone and the user learn the picture's size once, with the encoder.
    EXPECT_EQ(s.phone->count(MessageType::hostInfo), hostInfos + 1);
    const auto info = s.phone->lastJSON<HostInfo>(MessageType::hostInfo);
    EXPECT_EQ(info->streamWidth, 320);
    EXPECT_EQ(info->streamHeight, 200);
    EXPECT_EQ(s.f->engine->state.get().activeSession->streamSize, (Size{320, 200}));

    // A new size makes a new encoder, which starts with a key frame.
    TestPatternGenerator larger(640, 400);
    show(*s.f, s.probe, larger.nextFrame());
    ASSERT_EQ(s.frames(), 4u);
    EXPECT_TRUE(videoFrames(*s.phone)[3].isKeyframe);
    EXPECT_EQ(s.probe.made, 2);
    EXPECT_EQ(s.phone->lastJSON<HostInfo>(MessageType::hostInfo)->streamWidth, 640);
}

TEST(MediaVideo, aKeyFrameOnRequestEvenOnAStillPicture) {
    Streaming s;
    s.showNext();
    s.showNext();
    ASSERT_EQ(s.frames(), 2u);
    // Nothing new on the screen: the last picture is encoded again.
    s.phone->send(MessageType::requestKeyframe);
    // The first settle lets the engine take the request and hand the old picture to the encoder,
    // the flush brings the frame out, and the second settle carries it to the phone. A flush
    // before the first settle would find nothing to wait for.
    s.f->settle();
    s.probe.encoder->flush();
    s.f->settle();
    const auto frames = videoFrames(*s.phone);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[2].isKeyframe);
    s.showNext();
    // One request gives one key frame; the next picture is an ordinary frame again.
    EXPECT_FALSE(videoFrames(*s.phone).back().isKeyframe);
}

TEST(MediaVideo, picturesBeforeTheWarmUpEndsAreDroppedAndTheLastIsEncodedAfter) {
    // Holds the warm-up back until the test lets go. Streaming does not fit here, because its
    // constructor waits for the warm-up to end. The future is shared because a std::function needs
    // a callable that can be copied.
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    EncoderProbe probe;
    SessionFixture f(HostConfig{}, probe.install([released](HostEngine::Services& s) {
        s.warmUpEncoder = [released] { released.wait(); };
    }));
    auto phone = f.openStream();
    TestPatternGenerator pictures(320, 200);
    // No encoder exists yet, so show skips its flush.
    for (int i = 0; i < 3; ++i) show(f, probe, pictures.nextFrame());
    EXPECT_EQ(phone->count(MessageType::videoFrame), 0u);
    EXPECT_EQ(probe.made, 0);

    release->set_value();
    ASSERT_TRUE(f.waitForWarmUp());
    // No picture is delivered after the release, so this frame must come from one the engine kept.
    // Nothing flushes the encoder here either, hence the wait for a condition.
    ASSERT_TRUE(f.settleUntil([&] { return phone->count(MessageType::videoFrame) == 1; }));
    const auto frame = videoFrames(*phone).front();
    EXPECT_TRUE(frame.isKeyframe);
    EXPECT_EQ(probe.made, 1);
}

TEST(MediaVideo, anEncoderThatCannotBeMadeIsReportedAndTriedAgain) {
    Streaming s;
    // This throws inside the factory after made has been raised, so a refused attempt counts too:
    // made ends at 2, for one refusal and one encoder.
    s.probe.before = [](const H264Encoder::Config&) {
        throw VideoError(VideoError::Code::encoderUnavailable, -22);
    };
    s.showNext();
    const auto description = VideoError(VideoError::Code::encoderUnavailable, -22).description();
    const auto text = "Video encoder unavailable: " + description;
    EXPECT_TRUE(s.f->log.contains(text));
    EXPECT_EQ(s.f->engine->state.get().lastError, text);
    EXPECT_EQ(s.frames(), 0u);

    s.probe.before = nullptr;
    s.showNext();
    EXPECT_EQ(s.probe.made, 2);
    ASSERT_EQ(s.frames(), 1u);
    EXPECT_TRUE(videoFrames(*s.phone)[0].isKeyframe);
}

TEST(MediaVideo, aBackedUpConnectionDropsFramesUntilAKeyFrameFits) {
    Streaming s;
    s.showNext();
    ASSERT_EQ(s.frames(), 1u);

    // The link stops taking bytes with more than the home limit waiting.
    s.f->hostLink->holdSends();
    // One byte past the 2,000,000 home limit. With sends held, the host's answer stays queued and
    // fills the channel, as the assertion below confirms.
    s.phone->send(MessageType::ping, Bytes(2'000'001, 0x55));
    s.f->settle();
    const auto channel = s.f->engine->streaming()->channel;
    const auto waiting = channel->bytesInFlight();
    ASSERT_GT(waiting, 2'000'000);
    // Ten pictures at 30 a second take a third of a second, less than the half second between key
    // frame requests. The waiting bytes must not change: frames are dropped, not queued behind the
    // jam.
    for (int i = 0; i < 10; ++i) {
        s.f->advance(1.0 / 30);
        s.showNext();
    }
    EXPECT_EQ(s.frames(), 1u);
    EXPECT_EQ(channel->bytesInFlight(), waiting);

    // Once it drains, the picture restarts with a key frame of the
    // engine's own asking: the key frame it asked for during the jam was
    // dropped like the rest, so it asks again (at most twice a second).
    s.f->hostLink->releaseSends();
    s.f->settle();
    EXPECT_EQ(channel->bytesInFlight(), 0);
    // The channel is empty, but this frame builds on others the phone never received, so it is
    // dropped as well.
    s.showNext();
    EXPECT_EQ(s.frames(), 1u);
    // After this half second the engine may ask again. The next picture is still dropped, the one
    // after it arrives as the key frame and the last as an ordinary frame, three in all with the
    // one from before the jam.
    s.f->advance(0.5);
    s.showNext();
    EXPECT_EQ(s.frames(), 1u);
    s.showNext();
    s.showNext();
    const auto frames = videoFrames(*s.phone);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[1].isKeyframe);
    EXPECT_FALSE(frames[2].isKeyframe);
}

TEST(MediaVideo, nothingIsEncodedOnceTheSessionEnds) {
    Streaming s;
    s.showNext();
    s.phone->sendJSON(MessageType::bye, ByeInfo{"ended"});
    s.f->advance(0.3);
    // Goes straight to the source because show would flush probe.encoder, a plain pointer that is
    // not cleared when the engine lets its encoder go.
    s.f->media->deliver(s.pictures.nextFrame(), 0);
    s.f->settle();
    EXPECT_EQ(s.probe.made, 1);
    EXPECT_EQ(s.f->media->count(FakeMediaSource::Kind::stop), 1u);
    EXPECT_FALSE(s.f->engine->state.get().activeSession);
}

TEST(MediaAudio, theConfigurationComesFirstThenTimedPackets) {
    auto info = streamRequest();
    info.audio = true;
    Streaming s(info);
    // Keeps the position in the wave between calls, so each block of 480 samples (10 ms at 48000)
    // continues the tone where the last one ended.
    std::int64_t toneFrame = 0;
    const auto play = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) {
            s.f->media->deliver(*TestPatternGenerator::tone(48000, 480, 440, toneFrame));
            toneFrame += 480;
        }
        s.f->settle();
    };
    play(10);

    std::vector<std::pair<MessageType, Bytes>> sound;
    for (auto& m : s.phone->messages()) {
        if (m.first == MessageType::audioConfig || m.first == MessageType::audioPacket) sound.push_back(m);
    }
    // Ten blocks make ten packets, with the one configuration in front.
    ASSERT_EQ(sound.size(), 11u);
    ASSERT_EQ(sound[0].first, MessageType::audioConfig);
    const auto config = VelJSON::decode<AudioConfig>(sound[0].second);
    EXPECT_EQ(config, (AudioConfig{AudioCodecKind::pcm16, 48000, 2, 480, std::nullopt}));
    AudioDecoder decoder(config);
    std::uint64_t previous = 0;
    for (std::size_t i = 1; i < sound.size(); ++i) {
        ASSERT_EQ(sound[i].first, MessageType::audioPacket);
        // 480 frames x 2 channels x 2 bytes is 1920, plus 8 bytes that are not sound: 1928.
        ASSERT_EQ(sound[i].second.size(), 8u + 480 * 2 * 2);
        const auto packet = AudioPacket::decode(sound[i].second);
        // Blocks are delivered in quick succession, so equal times pass and only a step back
        // fails.
        EXPECT_GE(packet.timestampMicros, previous);
        previous = packet.timestampMicros;
        const auto pcm = decoder.decode(packet.packet);
        ASSERT_TRUE(pcm);
        EXPECT_EQ(pcm->frameLength(), 480);
    }

    // Sound switched off on the Mac: nothing more goes out.
    s.f->engine->set(settings::shareAudio, false);
    s.f->settle();
    play(5);
    EXPECT_EQ(s.phone->count(MessageType::audioPacket), 10u);
    s.f->engine->set(settings::shareAudio, true);
    s.f->settle();
    play(1);
    // The five blocks played while sharing was off are lost, not sent afterwards. The single block
    // since is the eleventh packet, and it needs no second configuration within the same session.
    EXPECT_EQ(s.phone->count(MessageType::audioPacket), 11u);
    EXPECT_EQ(s.phone->count(MessageType::audioConfig), 1u);

    // A backed-up link loses the sound, never the announcement.
    s.f->hostLink->holdSends();
    // The answer to this ping cannot leave, so the link is backed up before the three blocks
    // arrive, and the count stays at 11.
    s.phone->send(MessageType::ping, Bytes(3'000'000, 0));
    s.f->settle();
    play(3);
    EXPECT_EQ(s.phone->count(MessageType::audioPacket), 11u);
}

TEST(MediaAudio, eachSessionAnnouncesItsSoundAgainAndAPhoneThatAsksNoneGetsNone) {
    auto info = streamRequest();
    info.audio = true;
    Streaming s(info);
    s.f->media->deliver(*TestPatternGenerator::tone(48000, 480, 440, 0));
    s.f->settle();
    EXPECT_EQ(s.phone->count(MessageType::audioConfig), 1u);

    // The same phone states its request again on the same connection. That counts as a new start
    // for the sound, so the configuration goes out once more.
    s.phone->sendJSON(MessageType::clientHello, info);
    s.f->settle();
    s.f->media->deliver(*TestPatternGenerator::tone(48000, 480, 440, 480));
    s.f->settle();
    EXPECT_EQ(s.phone->count(MessageType::audioConfig), 2u);

    info.audio = false;
    auto quiet = s.f->openSession();
    quiet->sendJSON(MessageType::clientHello, info);
    s.f->settle();
    s.f->media->deliver(*TestPatternGenerator::tone(48000, 480, 440, 960));
    s.f->settle();
    EXPECT_EQ(quiet->count(MessageType::audioConfig), 0u);
    EXPECT_EQ(quiet->count(MessageType::audioPacket), 0u);
}

TEST(MediaCursor, thePointerIsSentWhenItMovesOnTheSharedDisplay) {
    // The service reads this shared value, so the test moves the pointer by writing to it. It must
    // exist before Streaming, whose constructor installs the service.
    auto pointer = std::make_shared<std::optional<Point>>(Point{720, 450});
    Streaming s(streamRequest(), [pointer](HostEngine::Services& services) {
        services.pointerLocation = [pointer] { return *pointer; };
    });
    s.f->media->setDisplayBounds({100, 0, 1440, 900});
    const auto positions = [&] {
        std::vector<CursorPosition> result;
        for (const auto& [type, payload] : s.phone->messages()) {
            if (type == MessageType::cursor) result.push_back(CursorPosition::decode(payload));
        }
        return result;
    };
    // The first position falls between 0.09 and 0.11 virtual seconds after this point.
    s.f->advance(0.09);
    EXPECT_TRUE(positions().empty());
    s.f->advance(0.02);
    ASSERT_EQ(positions().size(), 1u);
    // Positions are fractions of the display, counted from its own corner: (720 - 100) / 1440 is
    // about 0.43, and 450 / 900 is 0.5.
    EXPECT_EQ(positions()[0], (CursorPosition{float(620.0 / 1440), 0.5f}));

    // Standing still, or moving less than a twentieth of a percent: quiet.
    s.f->advance(0.5);
    *pointer = Point{720.5, 450};
    // Half a point is 0.5 / 1440, about 0.00035, and stays under the 0.0005 needed.
    s.f->advance(0.1);
    EXPECT_EQ(positions().size(), 1u);
    *pointer = Point{721, 450};
    // From the last position sent, 720, the move is 1 / 1440, about 0.0007, and goes out. From
    // 720.5 it would be too small, so the comparison has to be with what was sent, or a slow
    // pointer would never be reported.
    s.f->advance(0.04);
    ASSERT_EQ(positions().size(), 2u);

    // Just beyond the edge still counts; on another display it does not.
    *pointer = Point{100 - 0.04 * 1440, 450};
    // This point is 0.04 of the width left of the display, and x is sent as a negative number, not
    // pulled back to 0.
    s.f->advance(0.04);
    ASSERT_EQ(positions().size(), 3u);
    EXPECT_LT(positions()[2].x, 0);
    *pointer = Point{100 + 1.06 * 1440, 450};
    // At 0.06 past the right edge the pointer is too far out to be sent.
    s.f->advance(0.1);
    *pointer = std::nullopt;
    s.f->advance(0.1);
    EXPECT_EQ(positions().size(), 3u);

    // Thirty times a second at most, and never after the session.
    *pointer = Point{200, 450};
    // Each step is 10 / 1440, about 0.007, well over the threshold, so only the rate limits the
    // count. One second adds about 30 to the 3 already sent, and one either way allows for where
    // the sends fall between the steps.
    for (int i = 0; i < 30; ++i) {
        pointer->value().x += 10;
        s.f->advance(1.0 / 30);
    }
    EXPECT_GE(positions().size(), 32u);
    EXPECT_LE(positions().size(), 34u);
    s.phone->sendJSON(MessageType::bye, ByeInfo{"ended"});
    s.f->advance(0.3);
    // Counted after the 0.3 seconds that let the goodbye take effect; the move that follows must
    // add nothing.
    const auto sent = positions().size();
    pointer->value().x += 100;
    s.f->advance(1);
    EXPECT_EQ(positions().size(), sent);
}
