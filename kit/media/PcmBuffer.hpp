#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vel {

enum class SampleFormat : std::uint8_t { float32, int16 };

// How the samples of a PCM buffer are laid out: 32-bit float or signed
// 16-bit, interleaved by frame in one plane or one plane per channel.
struct AudioFormat {
    SampleFormat sample = SampleFormat::float32;
    bool interleaved = false;
    double sampleRate = 0;
    int channels = 0;

    static constexpr int maximumChannels = 64;
    static constexpr double maximumSampleRate = 384'000;

    int planeCount() const { return interleaved ? 1 : channels; }
    int bytesPerSample() const { return sample == SampleFormat::float32 ? 4 : 2; }
    // 1 … 64 channels at a rate in (0, 384000].
    bool isValid() const {
        return channels >= 1 && channels <= maximumChannels && sampleRate > 0 && sampleRate <= maximumSampleRate;
    }
    bool operator==(const AudioFormat&) const = default;
};

// The format of the audio encoder's FIFO and of decoded sound: 32-bit float,
// one plane per channel. None outside 1 … 8 channels or a rate outside
// (0, 384000]: a configuration from the network must not size buffers
// beyond what any real sound needs.
std::optional<AudioFormat> velPCMFormat(double sampleRate, std::int64_t channels);

// A block of PCM sound: a capacity fixed at creation and a frame length up
// to it. Its samples start silent.
class PcmBuffer {
public:
    // A capacity beyond 2^24 frames (about six minutes at 48 kHz) is refused
    // along with invalid formats: none of the media path's blocks comes near.
    static constexpr std::int64_t maximumFrames = std::int64_t{1} << 24;
    static std::optional<PcmBuffer> make(const AudioFormat& format, std::int64_t frameCapacity);

    const AudioFormat& format() const { return format_; }
    std::int64_t frameCapacity() const { return capacity_; }
    std::int64_t frameLength() const { return length_; }
    // Clamped to 0 … capacity.
    void setFrameLength(std::int64_t frames);

    // Valid for float32 formats; plane i is channel i, or every channel
    // interleaved in plane 0.
    float* floatData(int plane) { return floats_[static_cast<std::size_t>(plane)].data(); }
    const float* floatData(int plane) const { return floats_[static_cast<std::size_t>(plane)].data(); }
    // Valid for int16 formats.
    std::int16_t* int16Data(int plane) { return shorts_[static_cast<std::size_t>(plane)].data(); }
    const std::int16_t* int16Data(int plane) const { return shorts_[static_cast<std::size_t>(plane)].data(); }
    // The raw bytes of a plane, for the converters.
    std::uint8_t* bytes(int plane);
    const std::uint8_t* bytes(int plane) const;

private:
    PcmBuffer(const AudioFormat& format, std::int64_t capacity);

    AudioFormat format_;
    std::int64_t capacity_ = 0;
    std::int64_t length_ = 0;
    std::vector<std::vector<float>> floats_;
    std::vector<std::vector<std::int16_t>> shorts_;
};

}  // namespace vel
