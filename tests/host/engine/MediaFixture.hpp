#pragma once

// What the media tests share: a streaming phone's request, pictures from the
// test pattern, and a look at the engine's encoder so a test can wait until
// every picture handed to it has come out.

#include "tests/host/engine/SessionFixture.hpp"

#include "host/media/TestPatternGenerator.hpp"
#include "kit/media/VelClock.hpp"
#include "kit/media/VideoFrame.hpp"

#include <algorithm>

namespace vel::testing {

// The engine's latest encoder (made and used on the test's thread, the
// manual engine queue's runner) and how many were made.
struct EncoderProbe {
    H264Encoder* encoder = nullptr;
    int made = 0;
    // Runs before each encoder is made; it may throw to refuse it.
    std::function<void(const H264Encoder::Config&)> before;

    // A `prepare` for SessionFixture that installs the probe, then `more`.
    std::function<void(SessionFixture&)> install(std::function<void(HostEngine::Services&)> more = {}) {
        return [this, more](SessionFixture& f) {
            f.adjustServices = [this, more](HostEngine::Services& s) {
                s.makeVideoEncoder = [this](const H264Encoder::Config& config) {
                    ++made;
                    if (before) before(config);
                    auto created = std::make_unique<H264Encoder>(config);
                    encoder = created.get();
                    return created;
                };
                if (more) more(s);
            };
        };
    }
};

// Virtual seconds pass with the phone pinging, so the silence rule never
// ends its session.
inline void passWithPings(SessionFixture& f, TestPhone& phone, double total) {
    for (double t = 0; t < total; t += 1) {
        phone.send(MessageType::ping);
        f.advance(std::min(1.0, total - t));
    }
}

inline ClientInfo streamRequest(const std::string& name = "Test Phone") {
    ClientInfo info;
    info.deviceName = name;
    info.viewportWidth = 1179;
    info.viewportHeight = 2556;
    info.appVersion = "1.0";
    return info;
}

// Hands the engine one picture and waits until the encoder has dealt with it.
inline void show(SessionFixture& f, EncoderProbe& probe, std::shared_ptr<const PixelBuffer> picture) {
    f.media->deliver(std::move(picture), static_cast<std::int64_t>(VelClock::nowMicros()));
    f.settle();
    if (probe.encoder) probe.encoder->flush();
    f.settle();
}

inline std::vector<VideoFrame> videoFrames(const TestPhone& phone) {
    std::vector<VideoFrame> frames;
    for (const auto& [type, payload] : phone.messages()) {
        if (type == MessageType::videoFrame) frames.push_back(VideoFrame::decode(payload));
    }
    return frames;
}

}  // namespace vel::testing
