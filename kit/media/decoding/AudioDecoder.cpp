/*
 * Turns audio packets into planar float buffers by one of two paths, chosen by the codec. The
 * constructor checks the configuration and, for AAC, opens a codec context; decode() then either
 * reads 16-bit samples itself or sends the packet to libavcodec and passes the frames it yields
 * through a resampler. The AAC context carries state from packet to packet, so packets must arrive
 * in stream order.
 */
#include "kit/media/decoding/AudioDecoder.hpp"

#include "kit/media/AudioError.hpp"

#include <climits>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace vel {

AudioDecoder::AudioDecoder(const AudioConfig& config) : config_(config) {
    const auto format = velPCMFormat(config.sampleRate, config.channels);
    if (!format) throw AudioError(AudioError::Code::unsupportedFormat);
    outputFormat_ = *format;
    const bool packetSizeOK = config.framesPerPacket >= 1 && config.framesPerPacket <= maximumFramesPerPacket;
    if (config.codec == AudioCodecKind::pcm16) {
        if (!packetSizeOK) throw AudioError(AudioError::Code::unsupportedFormat);
        // The codec pointers stay null on this path; the destructor's free calls accept that.
        return;
    }
    if (!packetSizeOK) throw AudioError(AudioError::Code::converterUnavailable);

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!codec) throw AudioError(AudioError::Code::converterUnavailable);
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    // A constructor that throws gets no destructor call, so what was allocated has to be freed
    // here first.
    const auto giveUp = [this] {
        avcodec_free_context(&context_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        throw AudioError(AudioError::Code::converterUnavailable);
    };
    if (!context_ || !packet_ || !frame_) giveUp();
    context_->sample_rate = static_cast<int>(std::lround(outputFormat_.sampleRate));
    av_channel_layout_default(&context_->ch_layout, outputFormat_.channels);
    // The cookie is the AudioSpecificConfig that says which AAC object and
    // frame length the packets use.
    if (config.magicCookie && !config.magicCookie->empty()) {
        const auto& cookie = *config.magicCookie;
        if (cookie.size() > INT_MAX / 2) giveUp();
        // The codec context takes ownership and frees this itself, so it must come from the
        // av_malloc family. Libavcodec may read beyond the data, hence the zeroed padding, which
        // extradata_size leaves out.
        context_->extradata = static_cast<std::uint8_t*>(av_mallocz(cookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context_->extradata) giveUp();
        std::memcpy(context_->extradata, cookie.data(), cookie.size());
        context_->extradata_size = static_cast<int>(cookie.size());
    }
    if (avcodec_open2(context_, codec, nullptr) < 0) giveUp();
}

AudioDecoder::~AudioDecoder() {
    avcodec_free_context(&context_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
}

std::optional<PcmBuffer> AudioDecoder::decode(ByteSpan packet) {
    return config_.codec == AudioCodecKind::pcm16 ? decodePcm16(packet) : decodeAac(packet);
}

std::optional<PcmBuffer> AudioDecoder::decodePcm16(ByteSpan packet) const {
    const auto channels = static_cast<std::size_t>(outputFormat_.channels);
    // Whole frames only: 10 bytes of stereo give 2 frames and the last 2 bytes are ignored.
    const auto frames = static_cast<std::int64_t>(packet.size() / (2 * channels));
    if (frames <= 0) return std::nullopt;
    auto buffer = PcmBuffer::make(outputFormat_, frames);
    if (!buffer) return std::nullopt;
    buffer->setFrameLength(frames);
    const std::uint8_t* bytes = packet.data();
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        for (std::size_t channel = 0; channel < channels; ++channel, bytes += 2) {
            // The high byte comes first: 0x40, 0x00 is 16384 and becomes about 0.50002. The lowest
            // sample, -32768, lands slightly below -1.
            const auto sample = static_cast<std::int16_t>((bytes[0] << 8) | bytes[1]);
            buffer->floatData(static_cast<int>(channel))[frame] = static_cast<float>(sample) / 32767.0f;
        }
    }
    return buffer;
}

std::optional<PcmBuffer> AudioDecoder::decodeAac(ByteSpan packet) {
    if (!context_ || packet.empty() || packet.size() > INT_MAX / 2) return std::nullopt;
    if (av_new_packet(packet_, static_cast<int>(packet.size())) < 0) return std::nullopt;
    std::memcpy(packet_->data, packet.data(), packet.size());
    const int sent = avcodec_send_packet(context_, packet_);
    // The codec holds its own reference to data it still needs, so the packet is released whether
    // or not the send worked.
    av_packet_unref(packet_);
    if (sent < 0) return std::nullopt;

    // The room offered to the resampler for one packet: 960 frames when the configuration says
    // 480. Once it is used up, further frames are still received, but dropped.
    const std::int64_t capacity = 2 * config_.framesPerPacket;
    std::optional<PcmBuffer> output;
    while (avcodec_receive_frame(context_, frame_) >= 0) {
        const AudioFormat decoded{SampleFormat::float32, frame_->format == AV_SAMPLE_FMT_FLT,
                                  static_cast<double>(frame_->sample_rate), frame_->ch_layout.nb_channels};
        const bool usable = frame_->format == AV_SAMPLE_FMT_FLTP || frame_->format == AV_SAMPLE_FMT_FLT;
        // The frame itself tells the input format, which can differ from the configuration. The
        // resampler is kept while that format stays the same and replaced when it changes.
        if (usable && (!resampler_ || resampler_->inputFormat() != decoded)) {
            resampler_ = AudioResampler::make(decoded, outputFormat_);
        }
        const std::int64_t room = capacity - (output ? output->frameLength() : 0);
        std::optional<PcmBuffer> piece;
        if (usable && resampler_ && room > 0) piece = resampler_->convert(frame_->extended_data, frame_->nb_samples, room);
        av_frame_unref(frame_);
        if (!piece || piece->frameLength() == 0) continue;
        if (!output) {
            output = std::move(piece);
            continue;
        }
        // A second block of sound from one packet joins the first.
        auto joined = PcmBuffer::make(outputFormat_, output->frameLength() + piece->frameLength());
        if (!joined) continue;
        joined->setFrameLength(joined->frameCapacity());
        for (int channel = 0; channel < outputFormat_.channels; ++channel) {
            std::memcpy(joined->floatData(channel), output->floatData(channel),
                        static_cast<std::size_t>(output->frameLength()) * sizeof(float));
            // With 480 frames in each block, the second starts at sample 480 of the plane. output
            // may be replaced only after the copies, as they read from it.
            std::memcpy(joined->floatData(channel) + output->frameLength(), piece->floatData(channel),
                        static_cast<std::size_t>(piece->frameLength()) * sizeof(float));
        }
        output = std::move(joined);
    }
    if (!output || output->frameLength() <= 0) return std::nullopt;
    return output;
}

}  // namespace vel
