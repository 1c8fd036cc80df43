/*
 * Builds the video frame to send from one encoded sample, taking size and parameter sets from the
 * sample's format. The timestamp is the caller's; the sample's own presentation time is not used.
 */
#include "kit/media/H264Packetizer.hpp"

namespace vel::H264Packetizer {

std::optional<VideoFrame> frame(const H264Sample& sample, std::uint64_t timestampMicros) {
    if (!sample.format) return std::nullopt;
    VideoFrame frame;
    frame.isKeyframe = sample.isKeyframe;
    frame.timestampMicros = timestampMicros;
    frame.width = sample.format->width;
    frame.height = sample.format->height;
    // Other frames leave the sets out and skip these limits.
    if (sample.isKeyframe) {
        if (sample.format->parameterSets.size() > 255) return std::nullopt;
        for (const auto& set : sample.format->parameterSets) {
            if (set.size() > 0xFFFF) return std::nullopt;
            // Empty sets are left out, though they still count towards the 255.
            if (!set.empty()) frame.parameterSets.push_back(set);
        }
    }
    frame.payload = sample.data;
    return frame;
}

}  // namespace vel::H264Packetizer
