#pragma once

#include "kit/media/PcmBuffer.hpp"

#include <cstdint>
#include <memory>
#include <optional>

struct SwrContext;

namespace vel {

// Converts PCM sound between formats: sample type, layout, channel count and
// rate. It keeps its filter state between calls, so consecutive blocks join
// smoothly.
class AudioResampler {
public:
    // None when either format is invalid or the converter refuses them.
    static std::unique_ptr<AudioResampler> make(const AudioFormat& from, const AudioFormat& to);
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    const AudioFormat& inputFormat() const { return from_; }
    const AudioFormat& outputFormat() const { return to_; }

    // The whole input in the output format, in a buffer of the input's length
    // × the rate ratio + 64 frames; none when the input is in another format
    // or the conversion fails.
    std::optional<PcmBuffer> convert(const PcmBuffer& input);
    // The same from the planes of a codec frame, into at most `capacity`
    // frames.
    std::optional<PcmBuffer> convert(const std::uint8_t* const* planes, std::int64_t frames, std::int64_t capacity);

private:
    AudioResampler(const AudioFormat& from, const AudioFormat& to, SwrContext* context);

    AudioFormat from_;
    AudioFormat to_;
    SwrContext* context_;
};

}  // namespace vel
