// The video path: pictures from the source go to the session's encoder, and
// what it makes goes to the phone as video frames, held back while the
// connection is backed up and restarted with a key frame.

#include "host/engine/HostEngine.hpp"

#include "kit/media/H264Packetizer.hpp"
#include "kit/media/VelClock.hpp"

namespace vel {

namespace {

constexpr double keyframeRequestInterval = 0.5;

std::int64_t nowMicros() { return static_cast<std::int64_t>(VelClock::nowMicros()); }

}  // namespace

void HostEngine::encodeFrame(std::shared_ptr<const PixelBuffer> picture, std::int64_t timeMicros,
                             bool forceKeyframe) {
    if (!picture || !streaming_ || !streaming_->info) return;
    const int width = picture->width();
    const int height = picture->height();
    const bool needsEncoder = !encoder_ || encoderSize_ != Size{double(width), double(height)} ||
                              encoder_->config().fps != targetFPS_;
    if (needsEncoder && !makeEncoder(*streaming_->info, width, height)) return;
    if (forceKeyframe) encoder_->requestKeyframe();
    encoder_->encode(std::move(picture), timeMicros);
}

bool HostEngine::makeEncoder(const ClientInfo& info, int width, int height) {
    // Until the warm-up has run the frame is dropped; its end encodes the
    // latest picture.
    if (!encoderWarmUp_->done()) return false;
    if (encoder_) encoder_->invalidate();
    const H264Encoder::Config config{width, height, targetFPS_, bitrate(info, width, height)};
    std::unique_ptr<H264Encoder> made;
    try {
        made = services_.makeVideoEncoder ? services_.makeVideoEncoder(config) : std::make_unique<H264Encoder>(config);
    } catch (const Error& error) {
        // The old encoder and size stay, so the next picture tries again.
        const auto text = "Video encoder unavailable: " + error.description();
        log(text);
        onMain([text](HostEngine& e) { e.lastError.set(text); });
        return false;
    }
    // Runs on the encoder's worker: it stamps and packs the frame there and
    // leaves the engine alone until the hop lands on the engine queue, so
    // the worker never holds the engine (nor ends it, nor the encoder).
    std::weak_ptr<HostEngine> weak = weak_from_this();
    made->setOnEncoded([weak, queue = queue_](H264Sample sample) {
        auto frame = H264Packetizer::frame(sample, VelClock::nowMicros());
        if (!frame) return;
        queue->async([weak, frame = std::move(*frame)] {
            if (auto engine = weak.lock()) engine->sendVideoFrame(frame);
        });
    });
    encoder_ = std::move(made);
    encoderSize_ = {double(width), double(height)};
    sendHostInfo(*streaming_);
    publishSessionSummary();
    log("encoding " + std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(targetFPS_) +
        " fps" + (encoder_->usesLowLatencyMode() ? " (low-latency)" : ""));
    return true;
}

void HostEngine::sendVideoFrame(const VideoFrame& frame) {
    if (!streaming_) return;
    auto& session = *streaming_;
    const auto askForKeyframe = [&] {
        const double now = uptime();
        if (now - session.lastKeyframeRequest <= keyframeRequestInterval) return;
        session.lastKeyframeRequest = now;
        if (encoder_) encoder_->requestKeyframe();
    };
    if (session.waitingForKeyframe && !frame.isKeyframe) {
        // The key frame asked for while the link was backed up may have
        // been dropped too: without asking again the picture would stay
        // frozen until the encoder's next periodic key frame.
        askForKeyframe();
        return;
    }
    if (session.channel->bytesInFlight() > MediaChoices::videoBytesInFlightLimit(session.path, session.info)) {
        // Stale pictures are worth nothing: drop until a key frame fits.
        session.waitingForKeyframe = true;
        askForKeyframe();
        return;
    }
    session.waitingForKeyframe = false;
    session.channel->sendOnQueue(MessageType::videoFrame, frame.encoded());
}

void HostEngine::requestKeyframe() {
    if (encoder_) encoder_->requestKeyframe();
    // The phone gets its key frame now, even when the screen stands still.
    if (auto last = media_->lastFrame()) encodeFrame(std::move(last), nowMicros(), true);
}

void HostEngine::setBitrate(const ClientInfo& info) {
    if (encoder_) encoder_->setBitrate(bitrate(info, encoderSize_.width, encoderSize_.height));
}

void HostEngine::dropVideoEncoder() {
    if (encoder_) encoder_->invalidate();
    encoder_.reset();
}

void HostEngine::warmUpFinished() {
    warmUpSeen_ = true;
    if (!streaming_ || encoder_) return;
    if (auto last = media_->lastFrame()) encodeFrame(std::move(last), nowMicros(), true);
}

}  // namespace vel
