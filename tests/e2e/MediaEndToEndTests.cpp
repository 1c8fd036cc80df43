// The headless host's picture and sound, as the kit's own phone client
// receives and decodes them over loopback: the test pattern through the
// H.264 encoder, the test tone through the audio encoder, key frames on
// request, and a phone that stops reading for a while.

#include "host/media/TestPatternGenerator.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/media/decoding/AudioDecoder.hpp"
#include "kit/media/decoding/H264Decoder.hpp"
#include "kit/media/H264Depacketizer.hpp"
#include "kit/media/VelClock.hpp"
#include "kit/media/VideoFrame.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/protocol/messages/AudioPacket.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"

#include "tests/support/PatternCounter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <regex>
#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

std::int64_t counterOf(const PixelBuffer& image) { return vel::testing::patternCounterOf(image); }

// What the phone received, decoded on its queue and read by the test.
struct Received {
    struct Frame {
        bool isKeyframe = false;
        std::size_t bytes = 0;
        std::uint64_t sentMicros = 0;     // the host's clock as the frame left its encoder
        std::uint64_t arrivedMicros = 0;  // the same clock as the phone took it
        std::optional<std::int64_t> counter;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::uint64_t> connectedMicros;
    std::vector<Frame> frames;
    std::vector<std::string> decodeErrors;
    std::vector<AudioConfig> audioConfigs;
    std::vector<std::uint64_t> packetArrivals;  // the phone's clock as each audio packet came
    std::vector<float> left;  // the first channel of every decoded packet

    template <typename F>
    void change(F f) {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }
    template <typename F>
    bool waitUntil(F done, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return done(); });
    }
    template <typename F>
    auto read(F f) {
        std::lock_guard lock(mutex);
        return f();
    }
};

// The phone's decoders; used on its queue only.
struct PhoneDecoders {
    H264Depacketizer depacketizer;
    H264Decoder video;
    std::unique_ptr<AudioDecoder> audio;
};

struct HeadlessMedia : ::testing::Test {
    TempFolder home;
    std::unique_ptr<ChildProcess> host;
    std::uint16_t port = 0;
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.client");
    const std::string phoneID = VelCrypto::newID();
    std::shared_ptr<VelClient> phone;
    std::shared_ptr<Received> received = std::make_shared<Received>();
    std::shared_ptr<PhoneDecoders> decoders = std::make_shared<PhoneDecoders>();
    std::optional<PairedHost> paired;

    void startHost(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments{"--headless", "--test-pattern", "--auto-approve", "--port", "0",
                                           "--store", (home.path / "store").string(), "--relay", "127.0.0.1:9"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        host = std::make_unique<ChildProcess>(
            VELMORA_HOST_BINARY, arguments,
            privateHostEnvironment(home.path));
        const auto listening = listenerPort(*host);
        ASSERT_TRUE(listening);
        port = *listening;
        makePhone();
        pair();
    }

    void makePhone() {
        phone = VelClient::make({phoneID, "Media Phone"}, {queue, Connector::tcp(*queue)});
        std::weak_ptr<Received> weak = received;
        auto decode = decoders;
        phone->onState = [weak](const ClientState& state) {
            auto r = weak.lock();
            if (!r) return;
            if (state.kind() == ClientState::Case::connected) {
                r->change([&] { r->connectedMicros = VelClock::nowMicros(); });
            }
            if (state.kind() == ClientState::Case::closed && state.text() == "paired") r->change([] {});
        };
        phone->onPaired = [this, weak](const PairedHost& h) {
            if (auto r = weak.lock()) r->change([&] { paired = h; });
        };
        phone->onVideoFrame = [weak, decode](const VideoFrame& frame) {
            auto r = weak.lock();
            if (!r) return;
            Received::Frame f{frame.isKeyframe, frame.payload.size(), frame.timestampMicros, VelClock::nowMicros(), {}};
            try {
                decode->video.onImage = [&f](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
                    f.counter = counterOf(*image);
                };
                if (auto sample = decode->depacketizer.sampleBuffer(frame, true)) decode->video.decode(*sample);
            } catch (const Error& error) {
                r->change([&] { r->decodeErrors.push_back(error.description()); });
            }
            r->change([&] { r->frames.push_back(f); });
        };
        phone->onAudioConfig = [weak, decode](const AudioConfig& config) {
            auto r = weak.lock();
            if (!r) return;
            try {
                decode->audio = std::make_unique<AudioDecoder>(config);
            } catch (const Error& error) {
                r->change([&] { r->decodeErrors.push_back(error.description()); });
            }
            r->change([&] { r->audioConfigs.push_back(config); });
        };
        phone->onAudioPacket = [weak, decode](const Bytes& packet) {
            auto r = weak.lock();
            if (!r || !decode->audio) return;
            const auto pcm = decode->audio->decode(packet);
            r->change([&] {
                r->packetArrivals.push_back(VelClock::nowMicros());
                if (pcm) r->left.insert(r->left.end(), pcm->floatData(0), pcm->floatData(0) + pcm->frameLength());
            });
        };
    }

    void pair() {
        phone->pair(NetworkEndpoint::hostPort("127.0.0.1", port));
        ASSERT_TRUE(received->waitUntil([&] { return paired.has_value(); }));
        // Written under the lock above, and no more after the pairing.
        ASSERT_TRUE(host->waitForLine("paired with 'Media Phone'", 5s));
    }

    void connect(bool audio = false) {
        ClientInfo info;
        info.deviceName = "Media Phone";
        info.viewportWidth = 1170;
        info.viewportHeight = 2532;
        info.appVersion = "e2e";
        info.audio = audio;
        phone->connect(*paired, ClientRoute::direct(NetworkEndpoint::hostPort("127.0.0.1", port)), info);
        ASSERT_TRUE(received->waitUntil([&] { return received->connectedMicros.has_value(); }));
    }

    std::size_t frameCount() {
        return received->read([&] { return received->frames.size(); });
    }
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout = 20s) {
        return received->waitUntil([&] { return received->frames.size() >= count; }, timeout);
    }

    void TearDown() override {
        if (phone) {
            phone->disconnect(true);
            queue->sync([this] { phone.reset(); });
        }
        if (!host) return;
        host->signal(SIGTERM);
        EXPECT_EQ(host->wait(10s), 0);
        if (HasFailure()) {
            for (const auto& line : host->linesSeen()) std::cout << "host: " << line << std::endl;
        }
    }
};

}  // namespace

TEST_F(HeadlessMedia, theTestPatternArrivesAsKeyFrameThenDecodesInOrder) {
    startHost();
    connect();
    ASSERT_TRUE(waitForFrames(1, 5s));
    const auto first = received->read([&] { return received->frames.front(); });
    const auto connected = *received->connectedMicros;
    const double firstAfter = double(first.arrivedMicros - connected) / 1e6;
    std::cout << "[ figure ] first video frame " << firstAfter * 1e3 << " ms after the session opened" << std::endl;
    EXPECT_LT(firstAfter, 2.0);
    EXPECT_TRUE(first.isKeyframe);
    EXPECT_TRUE(host->waitForLine("encoding ", 5s));

    ASSERT_TRUE(waitForFrames(120));
    const auto frames = received->read([&] { return received->frames; });
    EXPECT_TRUE(received->read([&] { return received->decodeErrors; }).empty());
    std::int64_t previous = -1;
    for (std::size_t i = 0; i < 120; ++i) {
        ASSERT_TRUE(frames[i].counter) << i;
        EXPECT_GT(*frames[i].counter, previous) << i;
        previous = *frames[i].counter;
    }
    // The picture keeps time: no frame waited long on its way.
    const auto& last = frames[119];
    EXPECT_LT(last.arrivedMicros - last.sentMicros, 500'000u);

    // A key frame on request, at once.
    const auto before = frameCount();
    const auto asked = VelClock::nowMicros();
    phone->requestKeyframe();
    ASSERT_TRUE(received->waitUntil(
        [&] {
            for (std::size_t i = before; i < received->frames.size(); ++i) {
                if (received->frames[i].isKeyframe) return true;
            }
            return false;
        },
        2s));
    const auto keyframe = received->read([&] {
        for (std::size_t i = before; i < received->frames.size(); ++i) {
            if (received->frames[i].isKeyframe) return received->frames[i];
        }
        return Received::Frame{};
    });
    std::cout << "[ figure ] key frame " << double(keyframe.arrivedMicros - asked) / 1e3 << " ms after the request"
              << std::endl;
    EXPECT_LT(keyframe.arrivedMicros - asked, 500'000u);
}

TEST_F(HeadlessMedia, theTestToneArrivesAsPcmPacketsAHundredASecond) {
    startHost();
    connect(true);
    constexpr std::size_t first = 50;  // half a second in, once it runs
    ASSERT_TRUE(received->waitUntil([&] { return received->packetArrivals.size() > first + 100; }));
    const auto configs = received->read([&] { return received->audioConfigs; });
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0], (AudioConfig{AudioCodecKind::pcm16, 48000, 2, 480, std::nullopt}));

    // The tone's pitch, from its rising zero crossings over one second.
    const auto left = received->read([&] { return received->left; });
    const std::size_t from = first * 480;
    ASSERT_GT(left.size(), from + 48000);
    int crossings = 0;
    float peak = 0;
    for (std::size_t i = from + 1; i <= from + 48000; ++i) {
        if (left[i - 1] < 0 && left[i] >= 0) ++crossings;
        peak = std::max(peak, std::fabs(left[i]));
    }
    EXPECT_NEAR(crossings, 440, 2);
    EXPECT_NEAR(peak, 0.2, 0.01);

    // The rate, by the stamps the packets carry (the host's clock as each
    // left), however late they arrive here: the paired phone's channel
    // without the client on top, which drops the stamps.
    auto listener = TestPhone::dial(*queue, port, phoneID, "Media Phone");
    listener->startSession(paired->secret);
    auto info = listener->clientInfo();
    info.audio = true;
    listener->sendJSON(MessageType::clientHello, info);
    // Five seconds of stamps: a busy moment late at either end, made up
    // afterwards, then moves the figure by a few percent only.
    constexpr std::size_t rateFrom = 100, rateTo = 600;
    ASSERT_TRUE(listener->waitUntil([&](const TestPhone& p) { return p.count(MessageType::audioPacket) > rateTo; },
                                    std::chrono::seconds(30)));
    std::vector<std::uint64_t> stamps;
    for (const auto& [type, payload] : listener->messages()) {
        if (type == MessageType::audioPacket) stamps.push_back(AudioPacket::decode(payload).timestampMicros);
    }
    const double span = double(stamps[rateTo] - stamps[rateFrom]) / 1e6;
    ASSERT_GT(span, 0);
    const double perSecond = double(rateTo - rateFrom) / span;
    std::cout << "[ figure ] " << perSecond << " audio packets a second" << std::endl;
    EXPECT_GE(perSecond, 90);
    EXPECT_LE(perSecond, 110);
    queue->sync([&] { listener.reset(); });
}

TEST_F(HeadlessMedia, aPhoneThatStopsReadingGetsALivePictureAfterwardsNotABacklog) {
    startHost();
    connect();
    ASSERT_TRUE(waitForFrames(30));

    // The phone's queue is busy elsewhere for 2 s: nothing is read.
    std::atomic<std::uint64_t> resumed{0};
    queue->async([&] {
        std::this_thread::sleep_for(2s);
        resumed = VelClock::nowMicros();
    });
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(received->waitUntil([&] { return resumed != 0; }, 5s));
    std::this_thread::sleep_for(2s);

    const auto frames = received->read([&] { return received->frames; });
    std::size_t staleBytes = 0, stale = 0, afterwards = 0;
    std::uint64_t worstLateAge = 0;
    std::vector<std::uint64_t> lateAges;
    bool keyframeFirst = false;
    std::optional<std::int64_t> previous;
    for (const auto& f : frames) {
        if (f.arrivedMicros < resumed) continue;
        const auto age = f.arrivedMicros - f.sentMicros;
        // What waited out the pause arrives in one burst as reading resumes.
        if (f.sentMicros < resumed - 100'000) {
            ++stale;
            staleBytes += f.bytes;
            continue;
        }
        if (afterwards++ == 0) keyframeFirst = f.isKeyframe;
        if (f.arrivedMicros > resumed + 500'000) {
            worstLateAge = std::max(worstLateAge, age);
            lateAges.push_back(age);
        }
        if (f.counter) {
            if (previous) {
                EXPECT_GT(*f.counter, *previous);
            }
            previous = f.counter;
        }
    }
    std::cout << "[ figure ] after a 2 s pause: " << stale << " frames (" << staleBytes
              << " bytes) waited, then live frames at most " << worstLateAge / 1000.0 << " ms old; first live "
              << (keyframeFirst ? "a key frame" : "a delta frame") << std::endl;
    EXPECT_GE(afterwards, 30u);
    // A backlog keeps every later frame old; a busy machine only delays a
    // few, so the typical age is what tells them apart.
    ASSERT_FALSE(lateAges.empty());
    std::nth_element(lateAges.begin(), lateAges.begin() + lateAges.size() / 2, lateAges.end());
    EXPECT_LT(lateAges[lateAges.size() / 2], 250'000u);
    // Never more than the home network's allowance of picture waits behind
    // a phone (with what the sockets themselves hold).
    EXPECT_LT(staleBytes, 2'000'000u + 4'000'000u);
    EXPECT_TRUE(received->read([&] { return received->decodeErrors; }).empty());
}

TEST_F(HeadlessMedia, aSleepingDisplayIsWokenBeforeThePictureStarts) {
    startHost({"--fake-asleep", "2"});
    connect();
    EXPECT_TRUE(host->waitForLine("no display to share yet (No display to share): waking the computer", 5s));
    EXPECT_TRUE(host->waitForLine("the display is on: the picture started", 5s));
    ASSERT_TRUE(waitForFrames(1, 5s));
    EXPECT_TRUE(received->read([&] { return received->frames.front().isKeyframe; }));
    const auto connected = *received->connectedMicros;
    const auto first = received->read([&] { return received->frames.front().arrivedMicros; });
    // Two failed starts a second apart come first.
    EXPECT_GT(first - connected, 1'900'000u);
}
