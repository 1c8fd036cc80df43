#include "FloatWav.hpp"

#include <bit>
#include <string_view>

namespace vel::tool {
namespace {

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Byte by byte: GCC 12 misreads a range insert into a reserved, still empty
// vector as an overflow when optimising (-Wstringop-overflow).
void tag(Bytes& out, std::string_view fourCC) {
    for (const char c : fourCC) out.push_back(static_cast<std::uint8_t>(c));
}

}  // namespace

Bytes floatWav(const std::vector<float>& samples, std::uint32_t sampleRate) {
    constexpr std::uint16_t ieeeFloat = 3, channels = 1, bytesPerSample = 4;
    const auto count = static_cast<std::uint32_t>(samples.size());
    const std::uint32_t dataSize = count * bytesPerSample;
    Bytes out;
    out.reserve(58 + dataSize);
    tag(out, "RIFF");
    put32(out, 4 + (8 + 18) + (8 + 4) + (8 + dataSize));
    tag(out, "WAVE");
    tag(out, "fmt ");
    put32(out, 18);
    put16(out, ieeeFloat);
    put16(out, channels);
    put32(out, sampleRate);
    put32(out, sampleRate * channels * bytesPerSample);
    put16(out, channels * bytesPerSample);
    put16(out, bytesPerSample * 8);
    put16(out, 0);  // no further format bytes
    // Formats other than integer PCM carry their length in frames here.
    tag(out, "fact");
    put32(out, 4);
    put32(out, count);
    tag(out, "data");
    put32(out, dataSize);
    for (float sample : samples) put32(out, std::bit_cast<std::uint32_t>(sample));
    return out;
}

}  // namespace vel::tool
