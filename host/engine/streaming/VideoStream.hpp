#pragma once

#include "host/engine/streaming/EncoderInlet.hpp"
#include "host/engine/streaming/EncoderWarmUp.hpp"
#include "host/engine/session/PhoneLink.hpp"
#include "kit/base/Geometry.hpp"
#include "kit/base/Queue.hpp"
#include "kit/media/encoding/H264Encoder.hpp"
#include "kit/media/PixelBuffer.hpp"
#include "kit/media/VideoFrame.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vel {

// The video of the streaming session: pictures go to the session's H.264
// encoder, and what it makes goes to the phone as video frames, held back
// while the connection is backed up and restarted with a key frame.
//
// Lives on the engine queue, made once with the engine; start() points it
// at the streaming phone and stop() drops the encoder when the phone goes.
// Pictures that fit the running encoder go into it through inlet() from the
// capture's queue; encode() takes the others and makes the encoder they
// need. The encoder's worker hands frames back through the queue and holds
// only a weak reference, so it never keeps this object (nor the encoder)
// alive. An encoder that cannot be made is reported through `failed`, and
// the next picture tries again.
class VideoStream : public std::enable_shared_from_this<VideoStream> {
public:
    using EncoderFactory = std::function<std::unique_ptr<H264Encoder>(const H264Encoder::Config&)>;
    struct Hooks {
        // A new encoder runs (size() and fps() tell its shape): the phone
        // and the user interface learn of it.
        std::function<void()> encoderChanged;
        // No encoder could be made; the text says why.
        std::function<void(const std::string& text)> failed;
    };

    static std::shared_ptr<VideoStream> make(std::shared_ptr<Queue> queue, EncoderFactory makeEncoder,
                                             std::shared_ptr<EncoderWarmUp> warmUp, Hooks hooks);
    ~VideoStream();

    // A phone other than the current one starts waiting for a key frame.
    void start(std::shared_ptr<PhoneLink> target);
    // Drops the encoder and forgets its size.
    void stop();

    // The rate the next encoder is made for; a running encoder of another
    // rate is replaced with the next picture.
    void setTargetFPS(std::int64_t fps);
    std::int64_t targetFPS() const { return targetFPS_; }
    // The rate the phone is told: the running encoder's, the target without one.
    std::int64_t fps() const;
    // The running encoder's picture size; zero without one.
    Size size() const { return size_; }
    bool hasEncoder() const { return encoder_ != nullptr; }

    // The short way for pictures, shared with the capture's queue.
    std::shared_ptr<EncoderInlet> inlet() const { return inlet_; }

    // Until the warm-up has run, pictures are dropped (its end encodes the latest).
    void encode(std::shared_ptr<const PixelBuffer> picture, std::int64_t timeMicros, bool forceKeyframe);
    // A picture the inlet refused, with its ticket: encoded unless a newer
    // one went in the short way meanwhile.
    void encodeRefused(std::shared_ptr<const PixelBuffer> picture, std::int64_t timeMicros, std::uint64_t ticket);
    void requestKeyframe();
    void setBitrate(const ClientInfo& info);
    std::int64_t bitrate(const ClientInfo& info, double width, double height) const;

    // The congestion gate: sends `frame` or drops it. Public for the tests.
    void send(const VideoFrame& frame);

private:
    VideoStream(std::shared_ptr<Queue> queue, EncoderFactory makeEncoder, std::shared_ptr<EncoderWarmUp> warmUp,
                Hooks hooks);
    bool makeEncoder(const ClientInfo& info, int width, int height);
    void askForKeyframe();
    void openInlet();

    std::shared_ptr<Queue> queue_;
    EncoderFactory makeEncoder_;
    std::shared_ptr<EncoderWarmUp> warmUp_;
    Hooks hooks_;
    std::shared_ptr<PhoneLink> target_;
    std::unique_ptr<H264Encoder> encoder_;
    std::shared_ptr<EncoderInlet> inlet_ = std::make_shared<EncoderInlet>();
    Size size_;
    std::int64_t targetFPS_ = 60;
    bool waitingForKeyframe_ = true;
    double lastKeyframeRequest_ = 0;  // seconds of the queue's clock
};

}  // namespace vel
