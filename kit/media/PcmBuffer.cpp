/*
 * Reserves silent sample memory for one AudioFormat and hands out its planes. PcmBuffer::make
 * checks format and capacity before the private constructor sizes the vectors, so the casts there
 * never see a negative count. Only one of floats_ and shorts_ is filled, chosen by the sample
 * type, and bytes() picks the same one.
 */
#include "kit/media/PcmBuffer.hpp"

#include <algorithm>

namespace vel {

std::optional<AudioFormat> velPCMFormat(double sampleRate, std::int64_t channels) {
    if (channels < 1 || channels > 8) return std::nullopt;
    AudioFormat format{SampleFormat::float32, false, sampleRate, static_cast<int>(channels)};
    if (!format.isValid()) return std::nullopt;
    return format;
}

std::optional<PcmBuffer> PcmBuffer::make(const AudioFormat& format, std::int64_t frameCapacity) {
    if (!format.isValid() || frameCapacity < 0 || frameCapacity > maximumFrames) return std::nullopt;
    return PcmBuffer(format, frameCapacity);
}

PcmBuffer::PcmBuffer(const AudioFormat& format, std::int64_t capacity) : format_(format), capacity_(capacity) {
    // Interleaved stereo of 480 frames gets one plane of 960 samples; the planar form gets two
    // planes of 480.
    const auto perPlane = static_cast<std::size_t>(capacity) * (format.interleaved ? format.channels : 1);
    const auto planes = static_cast<std::size_t>(format.planeCount());
    if (format.sample == SampleFormat::float32) {
        floats_.assign(planes, std::vector<float>(perPlane, 0.0f));
    } else {
        shorts_.assign(planes, std::vector<std::int16_t>(perPlane, 0));
    }
}

// Sample memory is left as it is: growing the length again exposes whatever was written before.
void PcmBuffer::setFrameLength(std::int64_t frames) { length_ = std::clamp<std::int64_t>(frames, 0, capacity_); }

std::uint8_t* PcmBuffer::bytes(int plane) {
    return format_.sample == SampleFormat::float32 ? reinterpret_cast<std::uint8_t*>(floatData(plane))
                                                   : reinterpret_cast<std::uint8_t*>(int16Data(plane));
}

const std::uint8_t* PcmBuffer::bytes(int plane) const {
    return format_.sample == SampleFormat::float32 ? reinterpret_cast<const std::uint8_t*>(floatData(plane))
                                                   : reinterpret_cast<const std::uint8_t*>(int16Data(plane));
}

}  // namespace vel
