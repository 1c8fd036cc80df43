#pragma once

#include "kit/media/AudioResampler.hpp"
#include "kit/media/PcmBuffer.hpp"
#include "kit/protocol/messages/AudioConfig.hpp"

#include <memory>
#include <optional>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vel {

// Phone side: turns each packet made under one `audioConfig` back into
// 32-bit float PCM, one plane per channel, at the configuration's rate and
// channel count. pcm16 packets are read directly; AAC-ELD packets go through
// the AAC decoder, configured from the magic cookie. One owner, one thread.
class AudioDecoder {
public:
    static constexpr std::int64_t maximumFramesPerPacket = 8192;

    // The configuration comes from the network, so only what real sound
    // needs is accepted: 1 … 8 channels and a rate in (0, 384000], else
    // AudioError::unsupportedFormat; frames per packet in 1 … 8192, else
    // converterUnavailable for aacELD and unsupportedFormat for pcm16.
    // converterUnavailable too when the AAC decoder cannot be opened.
    explicit AudioDecoder(const AudioConfig& config);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    const AudioConfig& config() const { return config_; }
    const AudioFormat& outputFormat() const { return outputFormat_; }

    // None when there is nothing to play for this packet.
    std::optional<PcmBuffer> decode(ByteSpan packet);

private:
    std::optional<PcmBuffer> decodePcm16(ByteSpan packet) const;
    std::optional<PcmBuffer> decodeAac(ByteSpan packet);

    AudioConfig config_;
    AudioFormat outputFormat_;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::unique_ptr<AudioResampler> resampler_;
};

}  // namespace vel
