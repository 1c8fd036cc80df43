/*
 * Cuts blocks of captured sound into fixed-size 16-bit PCM packets. A block already in the target
 * format goes straight to append(), any other through a resampler first; append() queues the
 * samples per channel, and encode() then calls pcmPacket() until less than one packet is left.
 * That remainder stays queued and starts the next packet, so blocks may have any length.
 */
#include "kit/media/encoding/AudioEncoder.hpp"

#include "kit/media/AudioError.hpp"

#include <algorithm>
#include <cmath>

namespace vel {

AudioEncoder::AudioEncoder(double sampleRate, std::int64_t channels, AudioCodecKind, std::int64_t) {
    const auto format = velPCMFormat(sampleRate, channels);
    if (!format) throw AudioError(AudioError::Code::unsupportedFormat);
    pcmFormat_ = *format;
    fifo_.assign(static_cast<std::size_t>(format->channels), {});
    // An AAC-ELD preference would be honoured here; no encoder for it
    // exists on this platform, so the phone is told pcm16 from the start.
    config_ = AudioConfig{AudioCodecKind::pcm16, sampleRate, channels, pcmFramesPerPacket, std::nullopt};
}

std::vector<Bytes> AudioEncoder::encode(const PcmBuffer& block) {
    if (block.format() == pcmFormat_) {
        append(block);
    } else {
        // The resampler is kept between blocks and rebuilt only when the input format changes.
        if (!inputConverter_ || inputConverter_->inputFormat() != block.format()) {
            inputConverter_ = AudioResampler::make(block.format(), pcmFormat_);
        }
        if (!inputConverter_) return {};
        const auto converted = inputConverter_->convert(block);
        if (!converted) return {};
        append(*converted);
    }
    std::vector<Bytes> packets;
    while (framesWaiting() >= config_.framesPerPacket) packets.push_back(pcmPacket());
    return packets;
}

void AudioEncoder::append(const PcmBuffer& block) {
    const auto frames = static_cast<std::size_t>(block.frameLength());
    for (std::size_t channel = 0; channel < fifo_.size(); ++channel) {
        // A block with fewer channels than the queue repeats its last one, so every queue grows by
        // the same number of frames.
        const int source = std::min(static_cast<int>(channel), block.format().channels - 1);
        const float* samples = block.floatData(source);
        fifo_[channel].insert(fifo_[channel].end(), samples, samples + frames);
    }
    // At 48000 Hz the cap is 24000 frames: with 100 waiting, a block of 30000 loses the oldest
    // 6100 and leaves 50 packets. All channels drop the same count to stay aligned.
    const auto cap = static_cast<std::size_t>(pcmFormat_.sampleRate * 0.5);
    if (fifo_.front().size() > cap) {
        const auto excess = static_cast<std::ptrdiff_t>(fifo_.front().size() - cap);
        for (auto& channel : fifo_) channel.erase(channel.begin(), channel.begin() + excess);
    }
}

// Needs at least framesPerPacket frames in every queue, which the loop in encode() checks; the
// reads and the erase below rely on it.
Bytes AudioEncoder::pcmPacket() {
    const auto frames = static_cast<std::size_t>(config_.framesPerPacket);
    Bytes packet;
    packet.reserve(frames * fifo_.size() * 2);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (const auto& channel : fifo_) {
            const float x = channel[frame];
            // Written as the phone reads it back (÷ 32767): full scale is
            // ±32767, a not-a-number counts as full scale.
            const auto sample = (x >= 1 || std::isnan(x)) ? std::int16_t{32767}
                                                          : static_cast<std::int16_t>(std::max(x, -1.0f) * 32767.0f);
            // High byte first: 0.5 becomes 16383 and is written as 3F FF, -1 becomes -32767 and is
            // written as 80 01.
            const auto bits = static_cast<std::uint16_t>(sample);
            packet.push_back(static_cast<std::uint8_t>(bits >> 8));
            packet.push_back(static_cast<std::uint8_t>(bits));
        }
    }
    for (auto& channel : fifo_) channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(frames));
    return packet;
}

}  // namespace vel
