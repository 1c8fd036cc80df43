#pragma once

#include "kit/media/H264Format.hpp"
#include "kit/media/VideoFrame.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace vel {

// Phone side: turns received video frames into samples for the decoder,
// keeping the format built from the latest parameter sets. Nothing comes
// out before the first key frame that carries parameter sets.
class H264Depacketizer {
public:
    // None before a format is known or for an empty payload. Throws
    // VideoError::formatDescription for parameter sets that do not make a
    // format (the previous format stays in force), and
    // VideoError::sampleBuffer for a timestamp of 2^63 µs or more, which
    // has no signed presentation time.
    std::optional<H264Sample> sampleBuffer(const VideoFrame& frame, bool displayImmediately);

    const std::shared_ptr<const H264Format>& formatDescription() const { return formatDescription_; }

private:
    std::shared_ptr<const H264Format> formatDescription_;
    std::vector<Bytes> currentSets_;
};

}  // namespace vel
