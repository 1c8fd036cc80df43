/*
 * Turns received frames into decoder samples, remembering the current format between calls.
 * Samples share that format by pointer, so one already handed out keeps its own when a later key
 * frame replaces it.
 */
#include "kit/media/H264Depacketizer.hpp"

#include "kit/media/VideoError.hpp"

#include <limits>

extern "C" {
#include <libavutil/error.h>
}

namespace vel {

std::optional<H264Sample> H264Depacketizer::sampleBuffer(const VideoFrame& frame, bool displayImmediately) {
    // Key frames that repeat the same sets keep the existing format object.
    if (frame.isKeyframe && !frame.parameterSets.empty() && frame.parameterSets != currentSets_) {
        formatDescription_ = H264Format::make(frame.parameterSets, frame.width, frame.height);
        // Stored only after make() succeeds; if it throws, the old sets and format still belong
        // together.
        currentSets_ = frame.parameterSets;
    }
    if (!formatDescription_ || frame.payload.empty()) return std::nullopt;
    if (frame.timestampMicros > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw VideoError(VideoError::Code::sampleBuffer, AVERROR_INVALIDDATA);
    }
    H264Sample sample;
    sample.format = formatDescription_;
    sample.data = frame.payload;
    sample.presentationTimeMicros = static_cast<std::int64_t>(frame.timestampMicros);
    sample.isKeyframe = frame.isKeyframe;
    sample.displayImmediately = displayImmediately;
    return sample;
}

}  // namespace vel
