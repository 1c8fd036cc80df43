#include "host/engine/streaming/VideoStream.hpp"

#include "host/engine/streaming/MediaChoices.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/media/H264Packetizer.hpp"
#include "kit/media/VelClock.hpp"

namespace vel {

namespace {

constexpr double keyframeRequestInterval = 0.5;

}  // namespace

std::shared_ptr<VideoStream> VideoStream::make(std::shared_ptr<Queue> queue, EncoderFactory makeEncoder,
                                               std::shared_ptr<EncoderWarmUp> warmUp, Hooks hooks) {
    return std::shared_ptr<VideoStream>(
        new VideoStream(std::move(queue), std::move(makeEncoder), std::move(warmUp), std::move(hooks)));
}

VideoStream::VideoStream(std::shared_ptr<Queue> queue, EncoderFactory makeEncoder,
                         std::shared_ptr<EncoderWarmUp> warmUp, Hooks hooks)
    : queue_(std::move(queue)),
      makeEncoder_(std::move(makeEncoder)),
      warmUp_(std::move(warmUp)),
      hooks_(std::move(hooks)) {}

// The capture's queue may still offer pictures through the inlet it holds:
// none may reach the encoder let go with this stream.
VideoStream::~VideoStream() { inlet_->close(); }

void VideoStream::start(std::shared_ptr<PhoneLink> target) {
    VEL_ON_QUEUE(*queue_);
    if (target == target_) return;
    // The next picture checks the new phone's request on the engine queue.
    inlet_->close();
    target_ = std::move(target);
    waitingForKeyframe_ = true;
    lastKeyframeRequest_ = 0;
}

void VideoStream::stop() {
    VEL_ON_QUEUE(*queue_);
    inlet_->close();
    if (encoder_) encoder_->invalidate();
    encoder_.reset();
    size_ = {};
    target_.reset();
}

void VideoStream::setTargetFPS(std::int64_t fps) {
    targetFPS_ = fps;
    // A running encoder of another rate is replaced on the engine queue.
    if (encoder_ && encoder_->config().fps != targetFPS_) inlet_->close();
}

std::int64_t VideoStream::fps() const { return encoder_ ? encoder_->config().fps : targetFPS_; }

void VideoStream::encode(std::shared_ptr<const PixelBuffer> picture, std::int64_t timeMicros, bool forceKeyframe) {
    VEL_ON_QUEUE(*queue_);
    if (!picture || !target_ || !target_->request()) return;
    const int width = picture->width();
    const int height = picture->height();
    const bool needsEncoder =
        !encoder_ || size_ != Size{double(width), double(height)} || encoder_->config().fps != targetFPS_;
    if (needsEncoder && !makeEncoder(*target_->request(), width, height)) return;
    if (forceKeyframe) encoder_->requestKeyframe();
    encoder_->encode(std::move(picture), timeMicros);
    openInlet();
}

void VideoStream::encodeRefused(std::shared_ptr<const PixelBuffer> picture, std::int64_t timeMicros,
                                std::uint64_t ticket) {
    VEL_ON_QUEUE(*queue_);
    if (inlet_->isStale(ticket)) return;
    encode(std::move(picture), timeMicros, false);
}

void VideoStream::openInlet() {
    if (encoder_ && target_ && target_->request() && encoder_->config().fps == targetFPS_) {
        inlet_->open(*encoder_, size_);
    }
}

bool VideoStream::makeEncoder(const ClientInfo& info, int width, int height) {
    if (!warmUp_->done()) return false;
    inlet_->close();
    if (encoder_) encoder_->invalidate();
    const H264Encoder::Config config{width, height, targetFPS_, bitrate(info, width, height)};
    std::unique_ptr<H264Encoder> made;
    try {
        made = makeEncoder_(config);
    } catch (const Error& error) {
        // The old encoder and size stay, so the next picture tries again.
        if (hooks_.failed) hooks_.failed("Video encoder unavailable: " + error.description());
        return false;
    }
    // Runs on the encoder's worker: it stamps and packs the frame there and
    // leaves this object alone until the hop lands on the engine queue.
    std::weak_ptr<VideoStream> weak = weak_from_this();
    made->setOnEncoded([weak, queue = queue_](H264Sample sample) {
        auto frame = H264Packetizer::frame(sample, VelClock::nowMicros());
        if (!frame) return;
        queue->async([weak, frame = std::move(*frame)] {
            if (auto stream = weak.lock()) stream->send(frame);
        });
    });
    encoder_ = std::move(made);
    size_ = {double(width), double(height)};
    if (hooks_.encoderChanged) hooks_.encoderChanged();
    Log::engine("encoding " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                std::to_string(targetFPS_) + " fps" + (encoder_->usesLowLatencyMode() ? " (low-latency)" : ""));
    return true;
}

void VideoStream::askForKeyframe() {
    const double now = queue_->uptime();
    if (now - lastKeyframeRequest_ <= keyframeRequestInterval) return;
    lastKeyframeRequest_ = now;
    if (encoder_) encoder_->requestKeyframe();
}

void VideoStream::send(const VideoFrame& frame) {
    VEL_ON_QUEUE(*queue_);
    if (!target_) return;
    if (waitingForKeyframe_ && !frame.isKeyframe) {
        // The key frame asked for while the link was backed up may have
        // been dropped too: without asking again the picture would stay
        // frozen until the encoder's next periodic key frame.
        askForKeyframe();
        return;
    }
    if (target_->bytesInFlight() > MediaChoices::videoBytesInFlightLimit(target_->path(), target_->request())) {
        // Stale pictures are worth nothing: drop until a key frame fits.
        waitingForKeyframe_ = true;
        askForKeyframe();
        return;
    }
    waitingForKeyframe_ = false;
    target_->send(MessageType::videoFrame, frame.encoded());
}

void VideoStream::requestKeyframe() {
    VEL_ON_QUEUE(*queue_);
    if (encoder_) encoder_->requestKeyframe();
}

void VideoStream::setBitrate(const ClientInfo& info) {
    VEL_ON_QUEUE(*queue_);
    if (encoder_) encoder_->setBitrate(bitrate(info, size_.width, size_.height));
}

std::int64_t VideoStream::bitrate(const ClientInfo& info, double width, double height) const {
    return MediaChoices::bitrate(info, width, height, targetFPS_);
}

}  // namespace vel
