#pragma once

#include "kit/media/AudioResampler.hpp"
#include "kit/media/PcmBuffer.hpp"
#include "kit/protocol/messages/AudioConfig.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vel {

// Turns captured sound into the packets of `audioPacket` messages. There is
// no AAC-ELD encoder on this platform, so every encoder works in its PCM
// form whatever codec is preferred: packets of 480 frames of big-endian
// 16-bit samples interleaved by frame, and `config` says so. Captured blocks
// of any format are converted to the encoder's rate and channels first and
// queued; at most half a second waits, older sound is dropped. One thread.
class AudioEncoder {
public:
    static constexpr std::int64_t pcmFramesPerPacket = 480;

    // Throws AudioError::unsupportedFormat when there is no PCM format for
    // the rate and channel count (1 … 8 channels, rate in (0, 384000]).
    AudioEncoder(double sampleRate, std::int64_t channels, AudioCodecKind preferred, std::int64_t bitrate);

    const AudioConfig& config() const { return config_; }
    const AudioFormat& pcmFormat() const { return pcmFormat_; }
    // Frames waiting for the next packet.
    std::int64_t framesWaiting() const { return static_cast<std::int64_t>(fifo_.front().size()); }

    // The packets completed by this block, oldest first; none when the block
    // cannot be converted.
    std::vector<Bytes> encode(const PcmBuffer& block);

private:
    void append(const PcmBuffer& block);
    Bytes pcmPacket();

    AudioConfig config_;
    AudioFormat pcmFormat_;
    std::unique_ptr<AudioResampler> inputConverter_;
    std::vector<std::vector<float>> fifo_;  // one list per channel, oldest first
};

}  // namespace vel
